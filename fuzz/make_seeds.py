#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Run from anywhere; it reads the protocol transcripts and a few test models
of the repository and adds inputs written here: ordinary models and
queries, and the hard cases (deep nesting, huge numbers, overlong names,
entity declarations, truncated documents). The files are committed; run it
again after changing it."""

import glob
import os
import re
import shutil

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")

FULL_MODEL = """<?xml version="1.0" encoding="utf-8"?>
<nta>
  <declaration>// A small protocol with most features.
const int N = 3;
typedef int[0,N-1] id_t;
int id; int a[N] = {1, 2, 3}; bool flag;
clock x, y; chan c; broadcast chan b; urgent chan u; chan priority c &lt; b;
struct { int f; bool g; } s = {1, true};
meta int m;
int inc(int v) { int k = v; for (i : id_t) { k += i; } while (k &gt; 10) k--; if (k == 0) return 1; else return k + 1; }
void reset() { int k; for (k = 0; k &lt; N; k++) a[k] = 0; }
  </declaration>
  <template>
    <name x="5" y="5">P</name>
    <parameter>const id_t pid, int &amp;shared</parameter>
    <declaration>clock z; int k = 0;</declaration>
    <location id="id0" x="0" y="0"><name>idle</name><label kind="invariant">z &lt;= 5</label></location>
    <location id="id1"><name>req</name><label kind="exponentialrate">2</label></location>
    <location id="id2"><name>wait</name><urgent/></location>
    <location id="id3"><name>cs</name><committed/></location>
    <branchpoint id="id4"/>
    <init ref="id0"/>
    <transition><source ref="id0"/><target ref="id1"/>
      <label kind="select">i : id_t</label>
      <label kind="guard">id == 0 &amp;&amp; z &gt;= i</label>
      <label kind="synchronisation">c!</label>
      <label kind="assignment">z = 0, shared = inc(pid), reset()</label>
      <nail x="1" y="2"/>
    </transition>
    <transition><source ref="id1"/><target ref="id4"/><label kind="synchronisation">b?</label></transition>
    <transition><source ref="id4"/><target ref="id2"/><label kind="probability">3</label></transition>
    <transition><source ref="id4"/><target ref="id3"/><label kind="probability">1</label></transition>
    <transition controllable="false"><source ref="id2"/><target ref="id3"/><label kind="guard">x &lt; 3</label></transition>
    <transition><source ref="id3"/><target ref="id0"/><label kind="assignment">id = 0, a[pid] = k++</label></transition>
  </template>
  <template>
    <name>Q</name>
    <location id="q0"><name>q</name><label kind="invariant">y' == 2</label></location>
    <init ref="q0"/>
    <transition><source ref="q0"/><target ref="q0"/><label kind="synchronisation">c?</label><label kind="guard">forall (i : id_t) a[i] &gt;= 0</label></transition>
    <transition><source ref="q0"/><target ref="q0"/><label kind="synchronisation">b!</label><label kind="assignment">y = 0</label></transition>
  </template>
  <lsc>
    <name>S</name>
    <type>Universal</type>
    <mode>Invariant</mode>
    <instance id="a"><name>A</name></instance>
    <instance id="b"><name>B</name></instance>
    <prechart><lsclocation>1</lsclocation></prechart>
    <message><source ref="a"/><target ref="b"/><lsclocation>1</lsclocation><label kind="message">c</label></message>
    <condition><anchor instanceid="a"/><lsclocation>2</lsclocation><temperature>hot</temperature><label kind="condition">id &gt; 0</label></condition>
    <update><anchor instanceid="b"/><lsclocation>3</lsclocation><label kind="update">id = 1</label></update>
  </lsc>
  <instantiation>P1 = P(1, id); P2 = P(2, a[0]);</instantiation>
  <system>A = P(0, id); B = Q();
system A, P1, P2 &lt; B;
progress { id; }
gantt { g: A.idle -&gt; 1; }
  </system>
  <queries><query><formula>E&lt;&gt; A.cs</formula><comment>reach</comment></query></queries>
</nta>
"""

OLD_MODEL = """<nta>
  <declaration>const N 5; int v; chan c; clock x;</declaration>
  <template><name>P</name><parameter>const a, b; int c</parameter>
    <location id="a"><name>s</name><label kind="invariant">x &lt;= 2, v &lt; 3</label></location>
    <init ref="a"/>
    <transition><source ref="a"/><target ref="a"/><label kind="guard">x &gt;= 1, v == 0</label><label kind="synchronisation">c!</label><label kind="assignment">v := 1, x := 0</label></transition>
  </template>
  <system>Q = P(1, 2, v); system Q;</system>
</nta>
"""

QUERIES = [
    "E<> P1.cs", "A[] not deadlock", "E<> deadlock", "A<> Q.q", "E[] x <= 5", "flag --> id == 1",
    "A[]* flag", "E<>* flag", "sup: x, y", "inf{flag}: x", "sup{A.idle}: id, a[1]",
    "A[] forall (i : id_t) a[i] >= 0", "E<> exists (i : id_t) P(i).cs", "E<> P(1).z > 3 && s.f == 1",
    "Pr[<= 100](<> flag)", "Pr[# <= 10]([] flag) >= 0.5", "Pr[<= 10](<> flag) <= 0.25",
    "Pr[x <= 5](flag U id == 1)", "Pr[<= 5]([] flag) >= Pr[x <= 7](<> flag)",
    "simulate 10 [<= 100] { x, y } : 3 : flag", "simulate 4 [# <= 9] { x }", "simulate 4 [<= 9] { id } : 2",
    "E[<= 10; 100](max: x)", "E[# <= 10; 100](min: id)", "MITL (flag U[0;4] id == 1)", "A[flag U id > 0]",
    "A[flag W id > 0]", "Pmax flag", "sat: S", "control: A<> A.cs", "E<> control > 1", "A[] (flag and A<> id == 1)",
    "E<> inc(id) == 2 imply not flag", "E<> x - y < 3 || x > 1", "E<> m == 0 && id ? flag : true",
    "E<>\n// two queries\nA[] id >= 0\n", "/* comment */ E<> true", "E<> 1 +", "A[] (", "sup:", "simulate [<=",
    "Pr[<= 10](<> flag) >= 1.5",
]


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogateescape")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def session(document=None, query=None):
    """A protocol session loading a document and/or checking a query."""
    text = ""
    if document is not None:
        text += "newXMLSystem3\n" + document.rstrip("\n") + "\n.\n"
    if query is not None:
        text += "modelCheck\n" + query + "\n.\n"
    return text


def wrap_declaration(text):
    """A document whose global declarations are the text (escaped)."""
    escaped = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return ("<nta><declaration>" + escaped + "</declaration><template><name>P</name><location id=\"a\"/>"
            "<init ref=\"a\"/></template><system>system P;</system></nta>")


def hard_cases():
    """(name, kind, text): kind 'decl' is model text, 'doc' a whole document, 'query' a query."""
    deep = 300          # beyond the grammar's fixed stacks
    very_deep = 5000    # and far beyond any recursion limit
    chain = 2100        # beyond the expression depth limit
    cases = [
        ("parentheses", "decl", "int i = " + "(" * deep + "1" + ")" * deep + ";"),
        ("parentheses_unclosed", "decl", "int i = " + "(" * very_deep + "1;"),
        ("unary_chain", "decl", "int i = " + "-" * very_deep + "1;"),
        ("sum_chain", "decl", "int i = " + "+".join(["1"] * chain) + ";"),
        ("and_chain", "decl", "bool b = " + " && ".join(["true"] * chain) + ";"),
        ("assignment_chain", "decl", "int i; void f() { " + " = ".join(["i"] * chain) + " = 1; }"),
        ("index_chain", "decl", "int a[2]; int i = a" + "[0]" * chain + ";"),
        ("blocks", "decl", "void f() " + "{" * deep + "}" * deep),
        ("ifs", "decl", "int i; void f() { " + "if (true) " * deep + "i = 1; }"),
        ("while_nesting", "decl", "int i; void f() { " + "while (i < 1) { " * deep + "i++;" + " }" * deep + " }"),
        ("huge_integer", "decl", "int i = " + "9" * 400 + ";"),
        ("huge_real", "decl", "bool d = 1.e999 > 0.0;"),
        ("int_limits", "decl", "int i = 2147483647 + 1; int j = -2147483648; int[-1073741824,1073741823] k;"),
        ("huge_array", "decl", "int a[2147483647]; int b[100000][100000];"),
        ("long_identifier", "decl", "int " + "v" * 4001 + ";"),
        ("identifier_at_limit", "decl", "int " + "w" * 4000 + ";"),
        ("xml_nesting", "doc", "<nta>" + "<template>" * deep + "</template>" * deep + "</nta>"),
        ("xml_nesting_unclosed", "doc", "<nta>" + "<a>" * very_deep),
        ("entity_declaration", "doc", '<?xml version="1.0"?><!DOCTYPE nta [<!ENTITY e "int i;">]><nta><declaration>&e;</declaration></nta>'),
        ("external_entity", "doc", '<?xml version="1.0"?><!DOCTYPE nta [<!ENTITY e SYSTEM "file:///etc/passwd">]><nta><declaration>&e;</declaration></nta>'),
        ("billion_laughs", "doc", '<?xml version="1.0"?><!DOCTYPE nta [<!ENTITY a "aaaaaaaaaa">'
         + "".join('<!ENTITY %s "%s">' % (chr(ord("b") + k), ("&%s;" % chr(ord("a") + k)) * 10) for k in range(8))
         + "]><nta><declaration>&i;</declaration></nta>"),
        ("doctype_only", "doc", '<?xml version="1.0"?><!DOCTYPE nta SYSTEM "http://example.invalid/nta.dtd"><nta/>'),
        ("not_utf8", "doc", '<?xml version="1.0" encoding="utf-8"?><nta><declaration>int \udcff\udcfe;</declaration></nta>'),
    ]
    for cut in (1, 40, 200, 700, 1200, len(FULL_MODEL) - 8):
        cases.append(("truncated_%d" % cut, "doc", FULL_MODEL[:cut]))
    return cases


def deep_queries():
    deep, very_deep, chain = 300, 5000, 2100
    return [
        ("parentheses", "E<> " + "(" * deep + "flag" + ")" * deep),
        ("parentheses_unclosed", "A[] " + "(" * very_deep),
        ("not_chain", "E<> " + "not " * very_deep + "flag"),
        ("or_chain", "E<> " + " || ".join(["flag"] * chain)),
        ("sum_chain", "E<> " + " + ".join(["id"] * chain) + " > 0"),
        ("forall_nesting", "A[] " + "".join("forall (i%d : id_t) " % k for k in range(deep)) + "true"),
        ("huge_integer", "E<> id == " + "9" * 400),
        ("huge_real", "Pr[<= 1.e999](<> flag)"),
        ("huge_bound", "simulate 99999999999999999999 [<= 10] { id }"),
        ("long_identifier", "E<> " + "v" * 4001),
        ("many_queries", "\n".join(["E<> flag"] * 500)),
    ]


def main():
    for target in ("server", "xml", "property"):
        shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)

    # Every transcript is a session; every document in one is a document.
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "server", "transcripts", "*.in"))):
        name = os.path.splitext(os.path.basename(path))[0]
        with open(path, "rb") as f:
            data = f.read()
        write("server", "transcript_" + name, data)
        text = data.decode("utf-8", "replace")
        for k, m in enumerate(re.finditer(r"newXMLSystem[23]\n(.*?)\n\.\n", text, re.S)):
            write("xml", "transcript_%s_%d" % (name, k), m.group(1))

    # Documents of the tests.
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "**", "*.cpp"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            source = f.read()
        for k, m in enumerate(re.finditer(r'R"\((.*?)\)"', source, re.S)):
            body = m.group(1)
            if "<nta" in body and "</nta>" in body:
                write("xml", "test_%s_%d" % (os.path.splitext(os.path.basename(path))[0], k), body)

    write("xml", "full_model", FULL_MODEL)
    write("xml", "old_syntax_model", OLD_MODEL.encode() + b"\x01")
    write("server", "full_model_and_queries", session(FULL_MODEL, "E<> P1.cs") + "getInitialState\ngetTransitions\n(0 0)\n.\n.\n.\n.\n")
    write("server", "options_and_model", "setOptions\norder 1\nreduction 2\ntrace 1\nhashsize 20\nstatistical 0.01 0.01 0.05 0.05 0.05 0.9 1.1 0 0 4000 0.0\n.\n" + session(FULL_MODEL) + "getOptionsInfo\nversion\nquit\n")
    for k, query in enumerate(QUERIES):
        write("property", "query_%02d" % k, query)

    for name, kind, text in hard_cases():
        document = text if kind == "doc" else wrap_declaration(text)
        write("xml", "hard_" + name, document)
        write("server", "hard_" + name, session(document) + "version\n")
    for name, text in deep_queries():
        write("property", "hard_" + name, text)
        write("server", "hard_query_" + name, session(FULL_MODEL, text) + "version\n")


if __name__ == "__main__":
    main()
