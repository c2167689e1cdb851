#ifndef KORVAL_COMPILER_COMPILER_H
#define KORVAL_COMPILER_COMPILER_H

#include "base/Object.h"
#include "compiler/ExpressionAnalyser.h"
#include "compiler/ParameterDomain.h"
#include "compiler/Program.h"
#include "compiler/ScalarInfo.h"
#include "compiler/Symbol.h"
#include "model/Expression.h"
#include "model/Position.h"
#include "model/Statement.h"
#include "model/System.h"
#include "model/Template.h"
#include "runtime/ClockExpression.h"
#include "runtime/Edge.h"
#include "runtime/Expression.h"
#include "runtime/MitlExpression.h"
#include "runtime/Process.h"
#include "runtime/System.h"

#include <cstdint>
#include <deque>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

/**
 * Turns one type-checked model into the runtime System and the one bytecode
 * Program that every compiled expression of it runs in. The compiler keeps
 * the variable layout (the Symbol tree) after compiling, so that query
 * expressions compiled later use the same layout and the same program.
 *
 * The compiler is also the statement visitor that compiles function bodies.
 */
class Compiler : public base::Object, public ZALT::StatementVisitor
{
public:
    /** One cell of a flattened initial value and where it came from. */
    struct Initialiser
    {
        int32_t value;
        ZALT::position_t position;
    };

    /** Environment switches, read once before the first compilation. */
    static const bool debugVm;
    static const bool compileOnly;
    static const bool forceFullPriorityOrder;

    /** Rows of the compiled-model dump, appended only while compileOnly is set. */
    static std::ostringstream& expressionRows();
    static std::ostringstream& edgeRows();
    static std::ostringstream& locationRows();
    static std::vector<int32_t>& initialLocations();

    explicit Compiler(ZALT::TimedAutomataSystem* model);
    ~Compiler() override;
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    /** Compiles the whole model; the System is returned and kept. */
    base::Pointer<System> compile();
    /**
     * The first steps of compile: the System, the Program, the analyser and
     * the root of the layout, with the global declarations added to it.
     */
    void prepare();

    ScalarInfo* getScalarInfo() { return &scalarInfo; }
    bool hasScalarsets() const { return !scalarInfo.empty(); }
    /** Whether some edge update may give a clock a value other than 0. */
    bool hasNonZeroClockAssignments();
    bool isNonZeroClockAssignment(const ZALT::expression_t& expr);

    void setScope(Symbol* scope);
    Symbol* getScope() const { return currentScope; }
    Symbol* getGlobalScope() const { return globalScope.get(); }
    Variable* getVariable(int32_t index) const;
    base::Pointer<Program> getProgram() const { return program; }
    base::Pointer<System> getSystem() const { return system; }
    ExpressionAnalyser* getAnalyser() const { return analyser.get(); }

    /** The shared constant c; its two instructions stay in the program. */
    base::Pointer<Expression> createConstantExpression(int32_t c);
    /** Inserts the compile-time value of the variable of every cell. */
    void collectCellValues(const ExpressionAnalyser::cellset_t& cells, std::set<int32_t>& values);

    // ---- runtime expressions -------------------------------------------------
    /** A piece run for its effect (edge updates, the system's before- and after-update). */
    base::Pointer<Expression> compileUpdate(const ZALT::expression_t& expr);
    /** A piece run for its value; mode 1 leaves a real value in the state's realResult. */
    base::Pointer<Expression> compileExpression(const ZALT::expression_t& expr, int32_t mode = 0);
    /** The supremum (infimum) of the clock the expression denotes. */
    base::Pointer<ClockSupExpr> compileSupExpression(const ZALT::expression_t& expr);
    base::Pointer<ClockSupExpr> compileInfExpression(const ZALT::expression_t& expr);

    // ---- symbolic expressions and clock constraints ----------------------------
    /** A guard, invariant or formula over clocks; deadlock stands for the keyword (may be empty). */
    base::Pointer<Expression> compileSymbolicExpression(const ZALT::expression_t& expr,
                                                        const base::Pointer<Expression>& deadlock);
    /** One comparison as a difference constraint (x == c and x != c as two). */
    base::Pointer<Expression> compileClockConstraint(const ZALT::expression_t& expr);

    // ---- processes ----------------------------------------------------------------
    /** One Process per member of the process (set); arguments are restored on return. */
    void compileProcess(std::string name, Symbol* symbol, std::vector<int32_t>& arguments);
    /** One copy of the edge per combination of select values; none for an empty select range. */
    std::deque<ZALT::edge_t> unfoldSelect(const ZALT::edge_t& edge);
    base::Pointer<Edge> compileEdge(Process& process, const ZALT::edge_t& edge);
    /** The edge into a branchpoint joined with one edge out of it. */
    base::Pointer<Edge> compileBranchEdge(Process& process, const ZALT::edge_t& in, const ZALT::edge_t& out);
    /** The clock constraints of a guard's conjunction; empty when it has none. */
    ZALT::expression_t splitGuard(const ZALT::expression_t& guard);
    void compileLocation(Symbol* symbol);
    void compileIODeclarations(const std::list<ZALT::iodecl_t>& declarations);

    // ---- priorities and progress measures ------------------------------------------
    /** Appends the entries the channel expression denotes (0 for the default entry) and marks them seen. */
    void compilePriorities(const ZALT::expression_t& channel, std::vector<int32_t>& group, std::vector<bool>& seen);
    /** Appends the channels of a channel or channel array numbered from first; the next number. */
    int32_t enumerateChannels(int32_t first, const ZALT::type_t& type, std::vector<int32_t>& group,
                              std::vector<bool>& seen);
    /** The priority matrix of the model's declarations, checked. */
    void compileChannelPriorities();
    void compileProgressMeasures(const std::list<ZALT::progress_t>& measures);

    // ---- Gantt charts and MITL formulas ----------------------------------------------
    /**
     * One chart definition of the System per value tuple of a chart's
     * parameters, each with one (predicate, mapping) pair per value tuple of
     * an entry's parameters. std::bad_alloc, before anything is made, when
     * the charts and entries would number more than maxGanttUnfolding.
     */
    void compileGanttChart(const std::list<ZALT::gantt_t>& charts);
    /** The formula tree of an MITL query: the operand of its wrapper node, not the wrapper. */
    base::Pointer<MitlExpr> compileMitlFormula(const ZALT::expression_t& expr);

    /** The most unfolded charts plus entries one compilation makes. */
    static constexpr uint64_t maxGanttUnfolding = uint64_t(1) << 20;

    /** The compiled-model dump of the rows recorded so far. */
    void writeDump(std::ostream& out) const;

    /** Unrolled quantifier chains are kept as shallow as the model reader keeps expressions. */
    static constexpr uint32_t maxUnrolledDepth = 2000;
    /** More select copies of one edge than this cannot fit into a program's code. */
    static constexpr uint64_t maxSelectCopies = Program::maxCodeSize / 9;

    // ---- expression code -------------------------------------------------
    /** Emits the expression; the Symbol of the lvalue it leaves, or null for a value. */
    Symbol* emitExpression(const ZALT::expression_t& expr);
    /** Emits the expression's value (the flattened words of a record or array). */
    void emitValue(const ZALT::expression_t& expr);
    /** Emits the address of an lvalue; CompileError when the expression leaves a value. */
    Symbol* emitReference(const ZALT::expression_t& expr);
    /** Emits the test of x_i - x_j < (<=) bound; any expression may be empty. */
    void emitConstraint(const ZALT::expression_t& i, const ZALT::expression_t& j, bool negate,
                        const ZALT::expression_t& bound, bool strict);
    /**
     * One side of a comparison into (positive clock, negative clock, bound):
     * integer terms go to the bound, PLUS and MINUS are split, other terms
     * are clocks. CompileError when a clock slot would be filled twice.
     */
    void splitConstraintSide(ZALT::expression_t triple[3], const ZALT::expression_t& side, bool positive);

    // ---- compile-time evaluation -------------------------------------------
    /** The value of a constant integer or boolean expression. */
    int32_t evaluate(const ZALT::expression_t& expr);
    /** Inserts the words of a value (or an address, with asReference) in front of out; true for an address. */
    bool evaluateInto(const ZALT::expression_t& expr, std::vector<int32_t>& out, bool asReference);

    // ---- declarations --------------------------------------------------------
    void evaluateBounds(Symbol* symbol);
    ZALT::expression_t getDefaultInitialiser(Symbol* symbol);
    void compileInitialisers(Symbol* symbol);
    /** Allocates the variables of the Symbol; true for a global that allocated state. */
    bool compileDeclaration(Process* process, const std::string& prefix, Symbol* symbol);
    void compileFunction(Symbol* function);
    void allocateVariables(const std::string& prefix, Symbol* symbol);
    void emitInitialiser(Symbol* symbol, const ZALT::expression_t& init);
    const std::vector<Initialiser>& getInitialisers() const { return initialisers; }

    // ---- function bodies ------------------------------------------------------
    int32_t visitEmptyStatement(ZALT::EmptyStatement* statement) override;
    int32_t visitExprStatement(ZALT::ExprStatement* statement) override;
    int32_t visitAssertStatement(ZALT::AssertStatement* statement) override;
    int32_t visitForStatement(ZALT::ForStatement* statement) override;
    int32_t visitIterationStatement(ZALT::IterationStatement* statement) override;
    int32_t visitWhileStatement(ZALT::WhileStatement* statement) override;
    int32_t visitDoWhileStatement(ZALT::DoWhileStatement* statement) override;
    int32_t visitBlockStatement(ZALT::BlockStatement* statement) override;
    int32_t visitSwitchStatement(ZALT::SwitchStatement* statement) override;
    int32_t visitCaseStatement(ZALT::CaseStatement* statement) override;
    int32_t visitDefaultStatement(ZALT::DefaultStatement* statement) override;
    int32_t visitIfStatement(ZALT::IfStatement* statement) override;
    int32_t visitBreakStatement(ZALT::BreakStatement* statement) override;
    int32_t visitContinueStatement(ZALT::ContinueStatement* statement) override;
    int32_t visitReturnStatement(ZALT::ReturnStatement* statement) override;

    /**
     * The most variables a model may lay out; a larger layout is refused as
     * out of memory. A million variables are 4 MB in every state, already
     * far beyond a state space that can be searched, and take seconds and
     * hundreds of megabytes to lay out; the limit keeps a short declaration
     * from tying up the server for minutes or gigabytes.
     */
    static constexpr int64_t maxVariables = 1048576;

    /**
     * Lowers the limit on variables for the whole process (at most
     * maxVariables; 0 restores it): a process that loads models by the
     * million, such as a fuzzer, keeps each load short.
     */
    static void setVariableLimit(int64_t limit) noexcept
    {
        variableLimit = limit <= 0 || limit > maxVariables ? maxVariables : limit;
    }
    static int64_t getVariableLimit() noexcept { return variableLimit; }

private:
    static inline int64_t variableLimit = maxVariables;

    void compileSteps();
    /** A clock variable, element or field (not a computed clock value). */
    static bool isClockReference(const ZALT::expression_t& x);
    base::Pointer<Expression> compileSymbolicQuantifier(const ZALT::expression_t& expr,
                                                        const base::Pointer<Expression>& deadlock);
    base::Pointer<Expression> compileClockRate(const ZALT::expression_t& expr);
    void instantiate(const std::string& baseName, Symbol* symbol, ZALT::instance_t& instance,
                     const std::vector<int32_t>& arguments);
    base::Pointer<ClockSupExpr> compileClockBound(const ZALT::expression_t& expr, bool infimum);
    /** The dump row of a compiled piece, while compileOnly is set. */
    void recordPiece(int32_t start, const std::set<uint32_t>& reads, const std::set<uint32_t>& writes,
                     const ZALT::expression_t& expr);
    Symbol* emitBinary(const ZALT::expression_t& expr);
    /** Whether the expression is a clock constraint (a guard that is not an integer condition). */
    static bool isClockGuard(const ZALT::expression_t& expr);
    Symbol* emitIdentifier(const ZALT::expression_t& expr);
    Symbol* emitField(const ZALT::expression_t& expr);
    Symbol* emitElement(const ZALT::expression_t& expr);
    Symbol* emitEquality(const ZALT::expression_t& expr);
    /** NOT, UNARY_MINUS and SYNC. */
    void emitUnary(const ZALT::expression_t& expr);
    /** AND and OR, with their short-circuit jump. */
    void emitLogical(const ZALT::expression_t& expr);
    Symbol* emitConditional(const ZALT::expression_t& expr);
    void emitQuantifier(const ZALT::expression_t& expr);
    void emitRealOperand(const ZALT::expression_t& x, const ZALT::expression_t& y);
    void emitRealArithmetic(const ZALT::expression_t& expr);
    void emitMathFunction(const ZALT::expression_t& expr);
    void emitClockConstraint(const ZALT::expression_t& expr);
    Symbol* emitAssignment(const ZALT::expression_t& expr);
    Symbol* emitCompoundAssignment(const ZALT::expression_t& expr);
    Symbol* emitIncrement(const ZALT::expression_t& expr);
    void emitList(const ZALT::expression_t& expr);
    Symbol* emitCall(const ZALT::expression_t& expr);
    /** Moves the value on the stack into a fresh static temporary and leaves the temporary's address. */
    void emitTemporary(const ZALT::position_t& pos);
    std::pair<int32_t, int32_t> evaluateRange(const ZALT::type_t& type);
    /** The value ranges of the parameters; its size is saturated at limit + 1. */
    ParameterDomain evaluateDomain(const ZALT::frame_t& parameters, uint64_t limit);
    void checkVariableCount(int64_t more) const;

    ScalarInfo scalarInfo;
    ZALT::TimedAutomataSystem* model;
    base::Pointer<System> system;
    base::Pointer<Program> program;
    base::Pointer<ExpressionAnalyser> analyser;
    Symbol* currentScope = nullptr;
    base::Pointer<Symbol> globalScope;
    std::vector<Initialiser> initialisers;
    Location* currentLocation = nullptr;
    size_t initialiserCursor = 0;
    /** Functions whose bodies are being compiled: a call of one of them is recursion. */
    std::set<Symbol*> functionsInCompilation;
};

/** A copy of the expression with every identifier of the symbol replaced by the constant. */
ZALT::expression_t substituteConstant(const ZALT::expression_t& expr, const ZALT::symbol_t& symbol, int32_t value);

/** Inserts the cell's variable index into the set. */
void insertCellIndex(std::set<uint32_t>& indices, const ExpressionAnalyser::cell_t& cell);

#endif
