/*
 * Builds the node tree of a metric interval temporal logic formula: atoms wrap a compiled
 * proposition together with its source text, binary and timed nodes hold two operands, next holds
 * one, and true and false are leaves. Constructors compute each node's depth from its operands and
 * throw Bug when an operand is missing. Callers collect propositions through
 * obtainAtomicExpressions, print through print or operator<<, and dispatch to a MitlVisitor
 * through accept, which hands the visitor a counted pointer to the node.
 */
#include "runtime/MitlExpression.h"

#include "base/Exceptions.h"

#include <algorithm>

using base::Pointer;

const std::set<uint32_t>& MitlExpr::getReads() const
{
    // A formula has no read set of its own, so callers must take the reads from each atom's
    // proposition.
    throw Bug("getReads should not be called on MitlExpressions");
}

std::ostream& operator<<(std::ostream& out, const MitlExpr& formula)
{
    formula.print(out);
    return out;
}

// ---- atoms ---------------------------------------------------------------------------

namespace
{
    const Pointer<Expression>& present(const Pointer<Expression>& proposition)
    {
        // Runs inside the member initialiser list, so the proposition member is never built from a
        // null pointer.
        if (!proposition) {
            throw Bug("MITL atom without a proposition");
        }
        return proposition;
    }
}

MitlAtom::MitlAtom(Pointer<Expression> proposition, ZALT::expression_t source)
    : MitlExpr(1), proposition(present(proposition)), source(std::move(source))
{
    // The flags follow the proposition, so an atom is exactly as trivial and convex as its
    // predicate; this-> is needed because the parameter has the same name.
    isTrivial = this->proposition->isTrivial;
    isConvex = this->proposition->isConvex;
}

void MitlAtom::obtainAtomicExpressions(std::vector<Pointer<Expression>>& atoms)
{
    atoms.push_back(proposition);
}

void MitlAtom::accept(MitlVisitor& visitor)
{
    Pointer<MitlAtom> self(this);
    visitor.visitAtom(self);
}

void MitlAtom::print(std::ostream& out) const
{
    // Prints the text the atom was parsed from, not the compiled proposition.
    out << source.toString(false);
}

// ---- binary formulas ---------------------------------------------------------------------

namespace
{
    int32_t deeperOf(const Pointer<MitlExpr>& left, const Pointer<MitlExpr>& right)
    {
        if (!left || !right) {
            throw Bug("MITL formula without an operand");
        }
        // Example: an atom (depth 1) and true (depth 0) give depth max(1, 0) + 1 = 2.
        return std::max(left->getDepth(), right->getDepth()) + 1;
    }
}

// deeperOf runs when the base is built, which comes before the operands are moved into the
// members, so it still sees them.
MitlBinary::MitlBinary(Pointer<MitlExpr> left, Pointer<MitlExpr> right)
    : MitlExpr(deeperOf(left, right)), left(std::move(left)), right(std::move(right))
{
    isTrivial = false;
    isConvex = false;
}

void MitlBinary::obtainAtomicExpressions(std::vector<Pointer<Expression>>& atoms)
{
    left->obtainAtomicExpressions(atoms);
    right->obtainAtomicExpressions(atoms);
}

void MitlBinary::printWith(std::ostream& out, const char* op) const
{
    out << '(';
    left->print(out);
    out << op;
    right->print(out);
    out << ')';
}

void MitlTimed::printTimed(std::ostream& out, char letter) const
{
    out << '(';
    getLeft()->print(out);
    // Example: until of atoms a and b over [0, 5] with the marker set prints as (aU[0;5]*b).
    out << letter << '[' << lower << ';' << upper << ']';
    if (marker) {
        out << '*';
    }
    getRight()->print(out);
    out << ')';
}

void MitlConj::accept(MitlVisitor& visitor)
{
    Pointer<MitlConj> self(this);
    visitor.visitConj(self);
}

void MitlDisj::accept(MitlVisitor& visitor)
{
    Pointer<MitlDisj> self(this);
    visitor.visitDisj(self);
}

void MitlUntil::accept(MitlVisitor& visitor)
{
    Pointer<MitlUntil> self(this);
    visitor.visitUntil(self);
}

void MitlRelease::accept(MitlVisitor& visitor)
{
    Pointer<MitlRelease> self(this);
    visitor.visitRelease(self);
}

// ---- next and the constants ---------------------------------------------------------------

namespace
{
    int32_t deeperThan(const Pointer<MitlExpr>& operand)
    {
        if (!operand) {
            throw Bug("MITL formula without an operand");
        }
        return operand->getDepth() + 1;
    }
}

// As in MitlBinary, the operand is checked and measured before it is moved into the member.
MitlNext::MitlNext(Pointer<MitlExpr> operand) : MitlExpr(deeperThan(operand)), operand(std::move(operand))
{
    isTrivial = false;
    isConvex = false;
}

void MitlNext::obtainAtomicExpressions(std::vector<Pointer<Expression>>& atoms)
{
    operand->obtainAtomicExpressions(atoms);
}

void MitlNext::accept(MitlVisitor& visitor)
{
    Pointer<MitlNext> self(this);
    visitor.visitNext(self);
}

void MitlNext::print(std::ostream& out) const
{
    out << "(X ";
    operand->print(out);
    out << ')';
}

MitlTrue::MitlTrue() : MitlExpr(0)
{
    isTrivial = true;
    isConvex = false;
}

void MitlTrue::accept(MitlVisitor& visitor)
{
    Pointer<MitlTrue> self(this);
    visitor.visitTrue(self);
}

MitlFalse::MitlFalse() : MitlExpr(0)
{
    isTrivial = true;
    isConvex = false;
}

void MitlFalse::accept(MitlVisitor& visitor)
{
    Pointer<MitlFalse> self(this);
    visitor.visitFalse(self);
}
