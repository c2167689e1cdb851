/*
 * Tests the symbol tree the compiler builds from a model. Each test declares variables, functions
 * or templates through the fixture, then calls root(), which creates and prepares a Compiler once
 * and returns its global scope. The tree is inspected through firstChild/nextSibling links,
 * getChild, resolve and the offset accessors. Because the compiler is prepared only on the first
 * root() call, every test makes all of its declarations before that call.
 */
#include "ModelFixture.h"

#include "compiler/Symbol.h"

#include <sstream>

using namespace ZALT;
using namespace ZALT::Constants;

namespace
{
    class SymbolTreeTest : public ModelFixture
    {
    protected:
        // The compiler is created with the fixture's model and prepared only on the first call.
        // Later calls return the same global scope without preparing again.
        Symbol* root()
        {
            if (!compiler) {
                compiler = new Compiler(&model);
                compiler->prepare();
            }
            return compiler->getGlobalScope();
        }

        // Walks the sibling chain starting at firstChild. A node with no children gives an empty
        // vector.
        static std::vector<std::string> childNames(const Symbol* s)
        {
            std::vector<std::string> names;
            for (const Symbol* c = s->firstChild.get(); c != nullptr; c = c->nextSibling.get()) {
                names.push_back(c->name);
            }
            return names;
        }
    };

    TEST_F(SymbolTreeTest, PrintWritesOneIndentedLinePerNode)
    {
        declare("a", array(range(0, 3), 2, 4));
        Symbol* r = root();
        // The array is the second global child, because the implicit clock t(0) comes first. Its
        // bounds are set by hand so that print shows "2 to 4" instead of the defaults "0 to 0".
        r->firstChild->nextSibling->arrayLower = 2; // as the allocator would set them
        r->firstChild->nextSibling->arrayUpper = 4;
        std::ostringstream out;
        r->print("", out);
        std::istringstream lines(out.str());
        std::string first, clock, arrayLine, element;
        std::getline(lines, first);
        std::getline(lines, clock);
        std::getline(lines, arrayLine);
        std::getline(lines, element);
        // The root line has an empty name and no indentation. Each level down adds four spaces, as
        // the next three expectations show.
        EXPECT_EQ("name: '', array: 0 to 0, size: 0, offset: 0, ref: 0, type: " + type().toString(), first);
        EXPECT_EQ("    name: 't(0)', array: 0 to 0, size: 0, offset: 0, ref: 0, type: (clock)", clock);
        // find(...) == 0 checks only the line's prefix, since the type text that follows is not
        // spelled out here.
        EXPECT_EQ(0u, arrayLine.find("    name: 'a', array: 2 to 4, size: 0, offset: 0, ref: 0, type: "));
        EXPECT_EQ(0u, element.find("        name: '', array: 0 to 0, size: 0, offset: 0, ref: 0, type: "));
    }

    TEST_F(SymbolTreeTest, ShapeOfDeclarations)
    {
        declare("a", array(intType(), 0, 2));
        declare("r", record({intType(), boolType()}, {"x", "y"}));
        declare("p", ref(intType()));
        FunctionBuilder v = function("v", voidType(), {});
        FunctionBuilder f = function("f", intType(), {{"n", intType()}});
        // Two nested blocks each declaring y.
        auto* inner1 = new BlockStatement(frame_t::createFrame(f.body->frame));
        auto* inner2 = new BlockStatement(frame_t::createFrame(f.body->frame));
        const sym y1 = model.addLocalVariable(*f.function, inner1->frame, intType(), "y", expr())->symbol;
        const sym y2 = model.addLocalVariable(*f.function, inner2->frame, intType(), "y", expr())->symbol;
        f.add(inner1);
        f.add(inner2);
        f.add(new ReturnStatement(num(0)));

        Symbol* r = root();
        // Global children keep declaration order, after the clock t(0).
        EXPECT_EQ((std::vector<std::string>{"t(0)", "a", "r", "p", "v", "f"}), childNames(r));
        Symbol* a = r->getChild(1);
        ASSERT_NE(nullptr, a);
        // An array node has a single unnamed child that stands for its element.
        EXPECT_EQ(std::vector<std::string>{""}, childNames(a));
        Symbol* rec = r->getChild(2);
        EXPECT_EQ((std::vector<std::string>{"x", "y"}), childNames(rec));
        // Record fields are indexed from 0 in field order.
        EXPECT_EQ(0u, rec->getChild(0)->index);
        EXPECT_EQ("y", rec->getChild(1)->name);
        Symbol* p = r->getChild(3);
        // A reference node has one child carrying the reference's own name, and that child's type
        // is the referenced type rather than REF.
        EXPECT_TRUE(p->isReference);
        EXPECT_EQ(std::vector<std::string>{"p"}, childNames(p));
        EXPECT_FALSE(p->firstChild->type.is(REF));

        Symbol* vNode = r->getChild(4);
        ASSERT_NE(nullptr, vNode->firstChild);
        // Even a void function gets a "return value" child, typed void.
        EXPECT_EQ("return value", vNode->firstChild->name);
        EXPECT_TRUE(vNode->firstChild->type.is(VOID_TYPE));
        Symbol* fNode = r->getChild(5);
        // Locals of nested blocks are flattened into the function node after the return value and
        // parameters. The two y's therefore sit side by side, and only resolve-by-symbol tells
        // them apart.
        EXPECT_EQ((std::vector<std::string>{"return value", "n", "y", "y"}), childNames(fNode));
        EXPECT_TRUE(fNode->firstChild->type.is(INT));
        Symbol* found1 = fNode->resolve(y1);
        Symbol* found2 = fNode->resolve(y2);
        ASSERT_NE(nullptr, found1);
        ASSERT_NE(nullptr, found2);
        EXPECT_NE(found1, found2);
        // The block's y hangs directly under the function node, not under a node for its block.
        EXPECT_EQ(fNode, found1->parent);
    }

    TEST_F(SymbolTreeTest, VoidAddsAnUnusableNodeAndTypedefsAddNone)
    {
        Symbol holder;
        // Adding a void entry returns nullptr, yet the next line shows a node is still appended.
        EXPECT_EQ(nullptr, holder.add("return value", voidType(), nullptr));
        EXPECT_EQ(std::vector<std::string>{"return value"}, childNames(&holder));

        frame_t frame = frame_t::createFrame();
        frame.addSymbol("x", intType(), nullptr);
        frame.addSymbol("T", type::createTypeDef("T", intType()), nullptr);
        frame.addSymbol("z", boolType(), nullptr);
        Symbol scope;
        scope.addFrame(frame);
        EXPECT_EQ((std::vector<std::string>{"x", "z"}), childNames(&scope));
        // z keeps index 2 because the skipped typedef occupied position 1.
        EXPECT_EQ(2u, scope.lastChild->index); // the type definition's position still counts
        // getChild looks up by index, not by list position: no remaining child has index 1, so the
        // result is nullptr.
        EXPECT_EQ(nullptr, scope.getChild(1));
    }

    TEST_F(SymbolTreeTest, ProcessWithTwoFreeParametersHangsBelowAChainOfTwo)
    {
        frame_t parameters = frame_t::createFrame();
        parameters.addSymbol("i", range(0, 1), nullptr);
        parameters.addSymbol("j", range(0, 2), nullptr);
        // The template takes its two parameters from this frame and gets one variable, "local".
        template_t* t = model.addTemplate("T", parameters, true, "", "");
        model.addVariable(*t, intType(), "local", expr());
        instance_t* process = model.addProcess(*t);

        Symbol* r = root();
        // The process node is found by its symbol, not by its name.
        Symbol* p = r->resolve(process->symbol);
        ASSERT_NE(nullptr, p);
        Symbol* level1 = p->firstChild.get();
        ASSERT_NE(nullptr, level1);
        EXPECT_EQ(level1, p->lastChild.get());
        Symbol* level2 = level1->firstChild.get();
        ASSERT_NE(nullptr, level2);
        EXPECT_EQ(level2, level1->lastChild.get());
        EXPECT_EQ((std::vector<std::string>{"i", "j", "local"}), childNames(level2));
        EXPECT_TRUE(level2->getChild(0)->isParameter);
        // A free parameter is flagged as having a value, but its value expression stays empty.
        EXPECT_TRUE(level2->getChild(0)->hasValue);
        EXPECT_TRUE(level2->getChild(0)->value.empty());
        EXPECT_FALSE(level2->lastChild->isParameter);
        // The template variable follows the two parameters, so its index is 2.
        EXPECT_EQ(2u, level2->lastChild->index);
    }

    TEST_F(SymbolTreeTest, ResolveLooksInwardOutAndOffsetsAreRelative)
    {
        const sym g = declare("g", intType());
        FunctionBuilder f = function("f", voidType(), {{"g", intType()}});
        Symbol* r = root();
        Symbol* fNode = r->resolve(f.symbol());
        ASSERT_NE(nullptr, fNode);
        // The parameter g shadows the global g only by symbol: both resolve.
        EXPECT_EQ(fNode, fNode->resolve(f.parameters[0])->parent);
        EXPECT_EQ(r, fNode->resolve(g)->parent);
        frame_t elsewhere = frame_t::createFrame();
        // A symbol from a frame that was never added to the tree resolves to nullptr.
        EXPECT_EQ(nullptr, fNode->resolve(elsewhere.addSymbol("nowhere", intType(), nullptr)));

        // setOffset takes an absolute offset and stores it relative to the parent. Root 5 stays 5,
        // fNode 12 becomes 12 - 5 = 7, and the parameter 20 becomes 20 - 12 = 8. getOffset sums
        // the chain back up to 20.
        r->setOffset(5);
        EXPECT_EQ(5, r->offset);
        fNode->setOffset(12);
        EXPECT_EQ(7, fNode->offset);
        Symbol* parameter = fNode->resolve(f.parameters[0]);
        parameter->setOffset(20);
        EXPECT_EQ(8, parameter->offset);
        EXPECT_EQ(20, parameter->getOffset());
    }

    TEST(SymbolRelease, LongSiblingChainsAreReleasedWithoutDeepRecursion)
    {
        // 100,000 declarations in one frame; releasing sibling by sibling
        // recursively would overflow the sanitizer build's stack.
        frame_t frame = frame_t::createFrame();
        for (int i = 0; i < 100000; ++i) {
            frame.addSymbol("v" + std::to_string(i), type_t::create(INT), nullptr);
        }
        // The tree is built by hand, without a compiler, so only the frame's entries become
        // children.
        base::Pointer<Symbol> root(new Symbol());
        root->addFrame(frame);
        // addFrame appends in frame order, so the last of the 100,000 entries ends the chain.
        EXPECT_EQ("v99999", root->lastChild->name);
        root.reset();
    }
}
