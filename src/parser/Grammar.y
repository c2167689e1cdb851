/* The grammar of the modelling language (new and old syntax) over the
   scanner of Scanner.l. It builds nothing itself: every action calls the
   builder of the running parse (parseContext.builder), first setPosition
   with the action's span, then the operation inside a guard that turns a
   TypeException into an error of the model. */

%define api.prefix {zalt_}
%define api.pure full
%define parse.error custom
%locations

%code requires {
#include "parser/Tokens.h"
}

%code top {
/* Fixed stacks: nesting deeper than this is refused, never recursed on. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 200
}

%code {
#include "model/Constants.h"
#include "model/TypeException.h"
#include "parser/ParserBuilder.h"
#include "parser/ScannerState.h"

#include <cstring>
#include <string>
#include <vector>

/* A nonterminal's range runs from its first to its last symbol; an empty
   one is the empty range at the end of the symbol below it. */
#define YYLLOC_DEFAULT(Current, Rhs, N)                                   \
    do {                                                                  \
        if (N) {                                                          \
            (Current).start = YYRHSLOC(Rhs, 1).start;                     \
            (Current).end = YYRHSLOC(Rhs, N).end;                         \
        } else {                                                          \
            (Current).start = (Current).end = YYRHSLOC(Rhs, 0).end;       \
        }                                                                 \
    } while (0)

namespace
{
    using namespace ZALT::Constants;

    void setSpan(const ZALT::position_t& first, const ZALT::position_t& last)
    {
        ZALT::parseContext.builder->setPosition(static_cast<uint32_t>(first.start),
                                                static_cast<uint32_t>(last.end));
    }

    void reportRefusal(const ZALT::TypeException& refusal)
    {
        ZALT::parseContext.builder->handleError(std::string(refusal.what()));
    }

    /* The source of the last complete transition, for the abbreviated ones
       that follow it in the same list; cleared at the start of every parse. */
    std::string transitionSource;

    /* Index types pushed by the array dimensions of the declaration being
       read and not yet used; every array declaration keeps its own count. */
    int32_t typeDimensions = 0;

    void copyText(char* target, const char* text)
    {
        std::strncpy(target, text, ZALT_MAX_IDENTIFIER_LENGTH);
        target[ZALT_MAX_IDENTIFIER_LENGTH] = '\0';
    }
}

/* One builder operation at the span first..last: the position outside,
   the operation guarded against TypeException. */
#define CALL(first, last, ...)                                            \
    do {                                                                  \
        setSpan(first, last);                                             \
        try {                                                             \
            ZALT::parseContext.builder->__VA_ARGS__;                      \
        } catch (const ZALT::TypeException& refusal) {                    \
            reportRefusal(refusal);                                       \
        }                                                                 \
    } while (0)

/* As CALL, for an operation without a source range. */
#define CALL_UNPLACED(...) CALL(ZALT::position_t(), ZALT::position_t(), __VA_ARGS__)

static void zalt_error(const ZALT_LTYPE* range, const char* message);
}

%initial-action {
    transitionSource.clear();
    typeDimensions = 0;
}

/* Every terminal, in the order of the token codes of Tokens.h. */
%token T_ASSIGNMENT T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD T_ASSOR T_ASSAND T_ASSXOR
%token T_ASSLSHIFT T_ASSRSHIFT T_EXCLAM T_INCREMENT T_DECREMENT T_PLUS T_MINUS T_MULT T_DIV T_MOD
%token T_OR T_XOR T_LSHIFT T_RSHIFT T_BOOL_AND T_BOOL_OR T_KW_AND T_KW_OR T_KW_IMPLY T_KW_NOT
%token T_SUP T_INF T_COS T_SIN T_EXP T_LOG T_SQRT T_RANDOM T_FORALL T_EXISTS T_SUM
%token T_LT T_LEQ T_EQ T_NEQ T_GEQ T_GT T_FOR T_WHILE T_DO T_BREAK T_CONTINUE T_SWITCH T_IF T_ELSE
%token T_CASE T_DEFAULT T_RETURN T_ASSERT T_PRIORITY T_TYPEDEF T_STRUCT T_CONST T_OLDCONST
%token T_URGENT T_BROADCAST T_TRUE T_FALSE T_META T_SYSTEM T_PROCESS T_STATE T_BRANCH T_COMMIT
%token T_INIT T_TRANS T_SELECT T_GUARD T_SYNC T_ASSIGN T_BEFORE T_AFTER T_PROGRESS T_ARROW
%token T_UNCONTROL_ARROW T_IO T_LABELS T_DEADLOCK T_EF T_EG T_AF T_AG T_LEADSTO T_RESULTSET
%token T_EF_PLUS T_AG_PLUS T_EF_MULT T_AG_MULT T_SCENARIO T_CONTROL T_CONTROL_T T_SIMULATION
%token T_SIMULATE T_CONSISTENCY T_SPECIFICATION T_IMPLEMENTATION T_REFINEMENT T_GANTT T_PMAX
%token T_PROBA T_DIAMOND T_BOX T_HASH T_ERROR T_ID T_TYPENAME T_NAT T_FLOATING T_POS_NEG_MAX
%token T_BOOL T_INT T_CHAN T_CLOCK T_VOID T_SCALAR
%token T_NEW T_NEW_DECLARATION T_NEW_LOCAL_DECL T_NEW_INST T_NEW_SYSTEM T_NEW_PARAMETERS
%token T_NEW_INVARIANT T_NEW_GUARD T_NEW_SYNC T_NEW_ASSIGN T_NEW_SELECT T_EXPONENTIALRATE
%token T_OLD T_OLD_DECLARATION T_OLD_LOCAL_DECL T_OLD_INST T_OLD_PARAMETERS T_OLD_INVARIANT
%token T_OLD_GUARD T_OLD_ASSIGN T_PROPERTY T_EXPRESSION T_EXPRESSION_LIST T_XTA_PROCESS
%token T_PROBABILITY T_INSTANCELINE T_MESSAGE T_UPDATE T_CONDITION
%token T_MITL T_MITL_AND T_MITL_OR T_MITL_NEXT
%token 'A' 'M' 'U' 'W' 'R' '?' ':' '&' T_MAX T_MIN UOPERATOR
%token '(' ')' '[' ']' '.' '\'' ';' ',' '{' '}' 'E' '\n' '\\'

/* An else belongs to the nearest if without one. */
%precedence T_IF
%precedence T_ELSE

/* A query that begins with A[ or E[ is a path formula or an expected
   value, never an element of an array named A or E. */
%precedence 'A' 'E'

/* Operators, from the loosest to the tightest. */
%right T_ASSIGNMENT T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD T_ASSOR T_ASSAND T_ASSXOR T_ASSLSHIFT T_ASSRSHIFT '?' ':'
%left T_BOOL_OR T_KW_OR T_KW_IMPLY
%left T_BOOL_AND T_KW_AND
%left T_OR
%left T_XOR
%left '&'
%left T_EQ T_NEQ
%left T_LT T_LEQ T_GEQ T_GT
%left T_MIN T_MAX
%left T_LSHIFT T_RSHIFT
%left T_PLUS T_MINUS
%left T_MULT T_DIV T_MOD
%precedence UOPERATOR
%precedence '(' '[' '.' '\'' T_INCREMENT T_DECREMENT

%start Korval

%%

Korval:
    T_NEW XTA                              { CALL(@2, @2, done()); }
  | T_NEW_DECLARATION Declarations
  | T_NEW_LOCAL_DECL ProcLocalDeclList
  | T_NEW_INST Declarations
  | T_NEW_SYSTEM XTA
  | T_NEW_PARAMETERS ParameterList
  | T_NEW_INVARIANT Expression
  | T_EXPONENTIALRATE ExpRate
  | T_NEW_SELECT SelectList
  | T_NEW_GUARD Expression                 { CALL(@2, @2, procGuard()); }
  | T_NEW_SYNC SyncExpr
  | T_NEW_ASSIGN ExprList                  { CALL(@2, @2, procUpdate()); }
  | T_EXPRESSION Expression
  | T_EXPRESSION_LIST ExprList
  | T_XTA_PROCESS ProcDecl
  | T_PROBABILITY Expression               { CALL(@2, @2, procProb()); }
  | T_INSTANCELINE InstanceLineExpression
  | T_MESSAGE MessExpr
  | T_UPDATE ExprList                      { CALL(@2, @2, procLscUpdate()); }
  | T_CONDITION Expression                 { CALL(@2, @2, procCondition()); }
  /* The old syntax; its system part, exponential rates, selects and
     synchronisations use the start tokens above. */
  | T_OLD OldXTA                           { CALL(@2, @2, done()); }
  | T_OLD_DECLARATION OldDeclaration
  | T_OLD_LOCAL_DECL OldVarDeclList
  | T_OLD_INST Instantiations
  | T_OLD_PARAMETERS OldProcParamList
  | T_OLD_INVARIANT OldInvariant
  | T_OLD_GUARD OldGuardList               { CALL(@2, @2, procGuard()); }
  | T_OLD_ASSIGN ExprList                  { CALL(@2, @2, procUpdate()); }
  ;

/* ---- the system level ------------------------------------------------ */

XTA:
    Declarations System
  ;

Instantiation:
    NonTypeId OptionalInstanceParameterList T_ASSIGNMENT NonTypeId '('
        { CALL(@1, @4, instantiationBegin($<string>1, $<number>2, $<string>4)); }
    ArgList ')' ';'
        { CALL(@1, @9, instantiationEnd($<string>1, $<number>2, $<string>4, $<number>7)); }
  ;

OptionalInstanceParameterList:
    %empty                                 { $<number>$ = 0; }
  | '(' ')'                                { $<number>$ = 0; }
  | '(' ParameterList ')'                  { $<number>$ = $<number>2; }
  ;

System:
    SysDecl IODecl Progress GanttDecl
  ;

SysDecl:
    T_SYSTEM ProcessList ';'
  | T_SYSTEM error ';'
  ;

ProcessList:
    NonTypeId                              { CALL(@1, @1, process($<string>1)); }
  | ProcessList ',' NonTypeId              { CALL(@3, @3, process($<string>3)); }
  | ProcessList ProcLessThan NonTypeId     { CALL(@3, @3, process($<string>3)); }
  ;

ProcLessThan:
    T_LT                                   { CALL(@1, @1, incProcPriority()); }
  ;

PriorityDecl:
    T_CHAN T_PRIORITY ChannelList ';'
  | T_CHAN T_PRIORITY error ';'
  ;

ChannelList:
    ChanElement                            { CALL(@1, @1, beginChanPriority()); }
  | ChannelList ',' ChanElement            { CALL(@1, @3, addChanPriority(',')); }
  | ChannelList T_LT ChanElement           { CALL(@1, @3, addChanPriority('<')); }
  ;

ChanElement:
    ChanExpression
  | T_DEFAULT                              { CALL(@1, @1, defaultChanPriority()); }
  ;

ChanExpression:
    NonTypeId                              { CALL(@1, @1, exprId($<string>1)); }
  | ChanExpression '[' Expression ']'      { CALL(@1, @4, exprArray()); }
  ;

/* IO declarations name an instance by its template's arguments, so the
   optional list holds expressions. */
IODecl:
    %empty
  | IODecl T_IO NonTypeId OptionalIOArguments '{' SyncExprList '}'
        { CALL(@1, @7, declIO($<string>3, $<number>4, $<number>6)); }
  ;

OptionalIOArguments:
    %empty                                 { $<number>$ = 0; }
  | '(' ArgList ')'                        { $<number>$ = $<number>2; }
  ;

SyncExprList:
    IOSyncExpr                             { $<number>$ = 1; }
  | SyncExprList ',' IOSyncExpr            { $<number>$ = $<number>1 + 1; }
  ;

IOSyncExpr:
    ChanExpression                         { CALL(@1, @1, exprSync(2)); }
  | ChanExpression T_EXCLAM                { CALL(@1, @2, exprSync(1)); }
  | ChanExpression error T_EXCLAM          { CALL(@1, @2, exprSync(1)); }
  | ChanExpression '?'                     { CALL(@1, @2, exprSync(0)); }
  | ChanExpression error '?'               { CALL(@1, @2, exprSync(0)); }
  ;

Progress:
    %empty
  | T_PROGRESS '{' ProgressMeasureList '}'
  ;

ProgressMeasureList:
    %empty
  | ProgressMeasureList Expression ':' Expression ';'
        { CALL(@2, @4, declProgress(true)); }
  | ProgressMeasureList Expression ';'
        { CALL(@2, @2, declProgress(false)); }
  ;

GanttDecl:
    %empty
  | T_GANTT '{' GanttDef '}'
  ;

GanttDef:
    %empty
  | GanttDef NonTypeId
        { CALL(@2, @2, ganttDeclStart($<string>2)); }
    GanttArgs ':' GanttExprList ';'
        { CALL(@2, @6, ganttDeclEnd()); }
  ;

GanttArgs:
    %empty
  | '(' GanttDeclSelect ')'
  ;

GanttDeclSelect:
    Id ':' Type                            { CALL(@1, @3, ganttDeclSelect($<string>1)); }
  | GanttDeclSelect ',' Id ':' Type        { CALL(@3, @5, ganttDeclSelect($<string>3)); }
  ;

GanttExprList:
    GanttExpr
  | GanttExprList ',' GanttExpr
  ;

GanttExpr:
    Expression T_ARROW Expression
        { CALL(@1, @3, ganttStart()); CALL(@1, @3, ganttEntryEnd()); }
  | T_FOR
        { CALL(@1, @1, ganttStart()); }
    '(' GanttEntrySelect ')' Expression T_ARROW Expression
        { CALL(@1, @7, ganttEntryEnd()); }
  ;

GanttEntrySelect:
    Id ':' Type                            { CALL(@1, @3, ganttEntrySelect($<string>1)); }
  | GanttEntrySelect ',' Id ':' Type       { CALL(@3, @5, ganttEntrySelect($<string>3)); }
  ;

BeforeUpdateDecl:
    T_BEFORE '{' ExprList '}'              { CALL(@3, @3, beforeUpdate()); }
  ;

AfterUpdateDecl:
    T_AFTER '{' ExprList '}'               { CALL(@3, @3, afterUpdate()); }
  ;

/* ---- declarations and types ------------------------------------------ */

Declarations:
    %empty
  | Declarations FunctionDecl
  | Declarations VariableDecl
  | Declarations TypeDecl
  | Declarations ProcDecl
  | Declarations BeforeUpdateDecl
  | Declarations AfterUpdateDecl
  | Declarations Instantiation
  | Declarations PriorityDecl
  | error ';'
  ;

VariableDecl:
    Type DeclIdList ';'                    { CALL(@1, @3, typePop()); }
  ;

DeclIdList:
    DeclId
  | DeclIdList ',' DeclId
  ;

DeclId:
    Id
        { CALL(@1, @1, typeDuplicate()); }
    ArrayDecl VarInit
        { CALL(@1, @4, declVar($<string>1, $<number>4 != 0)); }
  ;

VarInit:
    %empty                                 { $<number>$ = 0; }
  | T_ASSIGNMENT Initializer               { $<number>$ = 1; }
  ;

Initializer:
    Expression
  | '{' FieldInitList '}'                  { CALL(@1, @3, declInitialieserList($<number>2)); }
  ;

FieldInitList:
    FieldInit                              { $<number>$ = 1; }
  | FieldInitList ',' FieldInit            { $<number>$ = $<number>1 + 1; }
  ;

FieldInit:
    Id ':' Initializer                     { CALL(@1, @3, declFieldInit($<string>1)); }
  | Initializer                            { CALL(@1, @1, declFieldInit("")); }
  ;

/* The count of pending index types is saved and restored around every
   array declaration, so one nested in an index type keeps its own. */
ArrayDecl:
        { $<number>$ = typeDimensions; typeDimensions = 0; }
    ArrayDecl2
        { typeDimensions = $<number>1; }
  ;

ArrayDecl2:
    %empty
  | '[' Expression ']' ArrayDecl2
        { CALL(@1, @3, typeArrayOfSize(static_cast<uint32_t>(typeDimensions))); }
  | '[' Type ']'
        { ++typeDimensions; }
    ArrayDecl2
        { CALL(@1, @3, typeArrayOfType(static_cast<uint32_t>(typeDimensions))); --typeDimensions; }
  | '[' error ']' ArrayDecl2
  ;

TypeDecl:
    T_TYPEDEF Type TypeIdList ';'          { CALL(@1, @4, typePop()); }
  | T_TYPEDEF error ';'
  ;

TypeIdList:
    TypeId
  | TypeIdList ',' TypeId
  ;

TypeId:
    Id
        { CALL(@1, @1, typeDuplicate()); }
    ArrayDecl
        { CALL(@1, @3, declTypeDef($<string>1)); }
  ;

Type:
    T_TYPENAME                             { CALL(@1, @1, typeName(0, $<string>1)); }
  | TypePrefix T_TYPENAME                  { CALL(@1, @2, typeName($<number>1, $<string>2)); }
  | T_STRUCT '{' FieldDeclList '}'         { CALL(@1, @4, typeStruct(0, $<number>3)); }
  | TypePrefix T_STRUCT '{' FieldDeclList '}'
                                           { CALL(@1, @5, typeStruct($<number>1, $<number>4)); }
  | T_STRUCT '{' error '}'                 { CALL(@1, @4, typeStruct(0, 0)); }
  | TypePrefix T_STRUCT '{' error '}'      { CALL(@1, @5, typeStruct(0, 0)); }
  | T_BOOL                                 { CALL(@1, @1, typeBool(0)); }
  | TypePrefix T_BOOL                      { CALL(@1, @2, typeBool($<number>1)); }
  | T_INT                                  { CALL(@1, @1, typeInt(0)); }
  | TypePrefix T_INT                       { CALL(@1, @2, typeInt($<number>1)); }
  | T_INT '[' Expression ',' Expression ']'
                                           { CALL(@1, @6, typeBoundedInt(0)); }
  | TypePrefix T_INT '[' Expression ',' Expression ']'
                                           { CALL(@1, @7, typeBoundedInt($<number>1)); }
  | T_CHAN                                 { CALL(@1, @1, typeChannel(0)); }
  | TypePrefix T_CHAN                      { CALL(@1, @2, typeChannel($<number>1)); }
  | T_CLOCK                                { CALL(@1, @1, typeClock()); }
  | T_VOID                                 { CALL(@1, @1, typeVoid()); }
  | T_SCALAR '[' Expression ']'            { CALL(@1, @4, typeScalar(0)); }
  | TypePrefix T_SCALAR '[' Expression ']' { CALL(@1, @5, typeScalar($<number>1)); }
  ;

TypePrefix:
    T_URGENT                               { $<number>$ = 2; }
  | T_BROADCAST                            { $<number>$ = 4; }
  | T_URGENT T_BROADCAST                   { $<number>$ = 6; }
  | T_CONST                                { $<number>$ = 1; }
  | T_META                                 { $<number>$ = 8; }
  ;

FieldDeclList:
    FieldDecl                              { $<number>$ = $<number>1; }
  | FieldDeclList FieldDecl                { $<number>$ = $<number>1 + $<number>2; }
  ;

FieldDecl:
    Type FieldDeclIdList ';'               { $<number>$ = $<number>2; CALL(@1, @3, typePop()); }
  ;

FieldDeclIdList:
    FieldDeclId                            { $<number>$ = 1; }
  | FieldDeclIdList ',' FieldDeclId        { $<number>$ = $<number>1 + 1; }
  ;

FieldDeclId:
    Id
        { CALL(@1, @1, typeDuplicate()); }
    ArrayDecl
        { CALL(@1, @3, structField($<string>1)); }
  ;

OptionalParameterList:
    '(' ')'
  | '(' ParameterList ')'
  | '(' error ')'
  ;

ParameterList:
    Parameter                              { $<number>$ = 1; }
  | ParameterList ',' Parameter            { $<number>$ = $<number>1 + 1; }
  ;

Parameter:
    Type '&' NonTypeId ArrayDecl           { CALL(@1, @4, declParameter($<string>3, true)); }
  | Type NonTypeId ArrayDecl               { CALL(@1, @3, declParameter($<string>2, false)); }
  ;

/* ---- functions and statements ---------------------------------------- */

FunctionDecl:
    Type Id OptionalParameterList '{'
        { CALL(@1, @2, declFuncBegin($<string>2)); }
    BlockLocalDeclList StatementList '}'
        { CALL(@8, @8, declFuncEnd()); }
  ;

Block:
    '{'
        { CALL(@1, @1, blockBegin()); }
    BlockLocalDeclList StatementList '}'
        { CALL(@2, @4, blockEnd()); }
  ;

BlockLocalDeclList:
    %empty
  | BlockLocalDeclList VariableDecl
  | BlockLocalDeclList TypeDecl
  ;

StatementList:
    %empty
  | StatementList Statement
  | StatementList error ';'
  ;

Statement:
    Block
  | ';'                                    { CALL(@1, @1, emptyStatement()); }
  | Expression ';'                         { CALL(@1, @2, exprStatement()); }
  | T_FOR '(' ExprList ';' ExprList ';' ExprList ')'
        { CALL(@1, @8, forBegin()); }
    Statement
        { CALL(@9, @9, forEnd()); }
  | T_FOR '(' Id ':' Type ')'
        { CALL(@1, @6, iterationBegin($<string>3)); }
    Statement
        { CALL(@7, @7, iterationEnd($<string>3)); }
  | T_FOR '(' error ')' Statement
  | T_WHILE '('
        { CALL(@1, @2, whileBegin()); }
    ExprList ')' Statement
        { CALL(@3, @4, whileEnd()); }
  | T_WHILE '(' error ')' Statement
  | T_DO
        { CALL(@1, @1, doWhileBegin()); }
    Statement T_WHILE '(' ExprList ')' ';'
        { CALL(@2, @7, doWhileEnd()); }
  | T_IF '('
        { CALL(@1, @2, ifBegin()); }
    ExprList ')' Statement ElsePart
  | T_RETURN Expression ';'                { CALL(@1, @3, returnStatement(true)); }
  | T_RETURN ';'                           { CALL(@1, @2, returnStatement(false)); }
  | T_ASSERT Expression ';'                { CALL(@1, @2, assertStatement()); }
  ;

ElsePart:
    %empty %prec T_IF                      { CALL_UNPLACED(ifEnd(false)); }
  | T_ELSE
        { CALL(@1, @1, ifElse()); }
    Statement
        { CALL(@2, @2, ifEnd(true)); }
  ;

/* ---- templates and processes ----------------------------------------- */

ProcDecl:
    T_PROCESS Id OptionalParameterList '{'
        { CALL(@1, @4, procBegin($<string>2, true, std::string(), std::string())); }
    ProcBody '}'
        { CALL(@6, @7, procEnd()); }
  ;

ProcBody:
    %empty
  | ProcLocalDeclList States LocFlags Init Transitions
  | ProcLocalDeclList States Branches LocFlags Init Transitions
  ;

ProcLocalDeclList:
    %empty
  | ProcLocalDeclList FunctionDecl
  | ProcLocalDeclList VariableDecl
  | ProcLocalDeclList TypeDecl
  ;

States:
    T_STATE StateDeclList ';'
  | error ';'
  ;

StateDeclList:
    StateDecl
  | StateDeclList ',' StateDecl
  ;

StateDecl:
    NonTypeId                              { CALL(@1, @1, procState($<string>1, false, false)); }
  | NonTypeId '{' Expression '}'           { CALL(@1, @4, procState($<string>1, true, false)); }
  | NonTypeId '[' ExpRate ']'              { CALL(@1, @4, procState($<string>1, false, true)); }
  | NonTypeId '{' error '}'                { CALL(@1, @4, procState($<string>1, false, false)); }
  ;

Branches:
    T_BRANCH BranchDeclList ';'
  ;

BranchDeclList:
    BranchDecl
  | BranchDeclList ',' BranchDecl
  ;

BranchDecl:
    NonTypeId                              { CALL(@1, @1, procBranchpoint($<string>1)); }
  ;

LocFlags:
    %empty
  | LocFlags Commit
  | LocFlags Urgent
  ;

Commit:
    T_COMMIT CStateList ';'
  | T_COMMIT error ';'
  ;

Urgent:
    T_URGENT UStateList ';'
  | T_URGENT error ';'
  ;

CStateList:
    NonTypeId                              { CALL(@1, @1, procStateCommit($<string>1)); }
  | CStateList ',' NonTypeId               { CALL(@1, @3, procStateCommit($<string>3)); }
  ;

UStateList:
    NonTypeId                              { CALL(@1, @1, procStateUrgent($<string>1)); }
  | UStateList ',' NonTypeId               { CALL(@1, @3, procStateUrgent($<string>3)); }
  ;

Init:
    T_INIT NonTypeId ';'                   { CALL(@1, @3, procStateInit($<string>2)); }
  | error ';'
  ;

Transitions:
    %empty
  | T_TRANS TransitionList ';'
  | T_TRANS error ';'
  ;

TransitionList:
    Transition
  | TransitionList ',' TransitionOpt
  ;

/* Every complete transition, weighted ones too, becomes the source of the
   abbreviated ones after it. */
Transition:
    NonTypeId T_ARROW NonTypeId '{'
        { CALL(@1, @3, procEdgeBegin($<string>1, $<string>3, true, "")); }
    Select Guard Sync Assign '}'
        { transitionSource = $<string>1; CALL(@1, @8, procEdgeEnd($<string>1, $<string>3)); }
  | NonTypeId T_UNCONTROL_ARROW NonTypeId '{'
        { CALL(@1, @3, procEdgeBegin($<string>1, $<string>3, false, "")); }
    Select Guard Sync Assign '}'
        { transitionSource = $<string>1; CALL(@1, @8, procEdgeEnd($<string>1, $<string>3)); }
  | NonTypeId T_ARROW NonTypeId
        { CALL(@1, @3, procEdgeBegin($<string>1, $<string>3, true, "")); }
    '[' Expression ']'
        {
            transitionSource = $<string>1;
            CALL(@2, @2, procProb());
            CALL(@1, @6, procEdgeEnd($<string>1, $<string>3));
        }
  ;

TransitionOpt:
    T_ARROW NonTypeId '{'
        { CALL(@1, @2, procEdgeBegin(transitionSource.c_str(), $<string>2, true, "")); }
    Select Guard Sync Assign '}'
        { CALL(@1, @7, procEdgeEnd(transitionSource.c_str(), $<string>2)); }
  | T_UNCONTROL_ARROW NonTypeId '{'
        { CALL(@1, @2, procEdgeBegin(transitionSource.c_str(), $<string>2, false, "")); }
    Select Guard Sync Assign '}'
        { CALL(@1, @7, procEdgeEnd(transitionSource.c_str(), $<string>2)); }
  | Transition
  ;

Select:
    %empty
  | T_SELECT SelectList ';'
  ;

SelectList:
    Id ':' Type                            { CALL(@1, @3, procSelect($<string>1)); }
  | SelectList ',' Id ':' Type             { CALL(@3, @5, procSelect($<string>3)); }
  ;

Guard:
    %empty
  | T_GUARD Expression ';'                 { CALL(@2, @2, procGuard()); }
  | T_GUARD Expression error ';'           { CALL(@2, @3, procGuard()); }
  | T_GUARD error ';'
  ;

Sync:
    %empty
  | T_SYNC SyncExpr ';'
  | T_SYNC error ';'
  ;

SyncExpr:
    Expression                             { CALL(@1, @1, procSync(2)); }
  | Expression T_EXCLAM                    { CALL(@1, @2, procSync(1)); }
  | Expression error T_EXCLAM              { CALL(@1, @2, procSync(1)); }
  | Expression '?'                         { CALL(@1, @2, procSync(0)); }
  | Expression error '?'                   { CALL(@1, @2, procSync(0)); }
  ;

Assign:
    %empty
  | T_ASSIGN ExprList ';'                  { CALL(@2, @2, procUpdate()); }
  | T_ASSIGN error ';'
  ;

ExpRate:
    Expression
  | Expression ':' Expression              { CALL(@1, @3, exprBinary(FRACTION)); }
  ;

InstanceLineExpression:
    NonTypeId                              { CALL(@1, @1, instanceName($<string>1, false)); }
  | NonTypeId '('
        { CALL(@1, @1, instanceNameBegin($<string>1)); }
    ArgList ')'
        { CALL(@1, @5, instancNameEnd($<string>1, $<number>4)); }
  ;

MessExpr:
    Expression                             { CALL(@1, @1, procMessage(0)); }
  | Expression error                       { CALL(@1, @1, procMessage(0)); }
  ;

/* ---- the old syntax -------------------------------------------------- */

/* A model in the old syntax: variables, constants and processes, then the
   instantiations, then the system part. No functions, type definitions,
   selects, weights, branchpoints or uncontrollable edges. */
OldXTA:
    OldDeclaration Instantiations System
  ;

/* The old syntax lists its instantiations after all declarations. */
Instantiations:
    %empty
  | Instantiations Instantiation
  | error ';'
  ;

OldDeclaration:
    %empty
  | OldDeclaration OldVarDecl
  | OldDeclaration OldProcDecl
  ;

/* Constants are integers written with their value and no '='. */
OldVarDecl:
    VariableDecl
  | T_OLDCONST
        { CALL(@1, @1, typeInt(1)); }
    OldConstDeclIdList ';'
        { CALL(@1, @3, typePop()); }
  | T_OLDCONST error ';'
  ;

OldConstDeclIdList:
    OldConstDeclId
  | OldConstDeclIdList ',' OldConstDeclId
  ;

OldConstDeclId:
    NonTypeId
        { CALL(@1, @1, typeDuplicate()); }
    ArrayDecl Initializer
        { CALL(@1, @4, declVar($<string>1, true)); }
  ;

/* A process opens its body even when its name or its parameters are
   damaged, so that the body's errors are still found. */
OldProcDecl:
    T_PROCESS Id OldProcParams '{'
        { CALL(@1, @4, procBegin($<string>2, true, std::string(), std::string())); }
    OldProcBody '}'
        { CALL(@5, @6, procEnd()); }
  | T_PROCESS Id OldProcParams error '{'
        { CALL(@1, @5, procBegin($<string>2, true, std::string(), std::string())); }
    OldProcBody '}'
        { CALL(@6, @7, procEnd()); }
  | T_PROCESS Id error '{'
        { CALL(@1, @4, procBegin($<string>2, true, std::string(), std::string())); }
    OldProcBody '}'
        { CALL(@5, @6, procEnd()); }
  | T_PROCESS error '{'
        { CALL(@1, @3, procBegin("_", true, std::string(), std::string())); }
    OldProcBody '}'
        { CALL(@4, @5, procEnd()); }
  | T_PROCESS Id '{'
        { CALL(@1, @3, procBegin($<string>2, true, std::string(), std::string())); }
    OldProcBody '}'
        { CALL(@4, @5, procEnd()); }
  ;

OldProcParams:
    '(' ')'
  | '(' OldProcParamList ')'
  | '(' error ')'
  ;

/* Groups separated by ';': each group of reference parameters shares one
   type, dropped after its last name; constants are int values. */
OldProcParamList:
    OldProcParam                           { CALL(@1, @1, typePop()); }
  | OldProcConstParam
  | OldProcParamList ';' OldProcParam      { CALL(@1, @3, typePop()); }
  | OldProcParamList ';' OldProcConstParam
  ;

OldProcParam:
    Type
        { CALL(@1, @1, typeDuplicate()); }
    NonTypeId ArrayDecl
        { CALL(@1, @4, declParameter($<string>3, true)); }
  | OldProcParam
        { CALL(@1, @1, typeDuplicate()); }
    ',' NonTypeId ArrayDecl
        { CALL(@1, @5, declParameter($<string>4, true)); }
  ;

OldProcConstParam:
    T_OLDCONST
        { CALL(@1, @1, typeInt(1)); }
    NonTypeId ArrayDecl
        { CALL(@3, @4, declParameter($<string>3, false)); }
  | OldProcConstParam ','
        { CALL(@1, @1, typeInt(1)); }
    NonTypeId ArrayDecl
        { CALL(@4, @5, declParameter($<string>4, false)); }
  ;

/* Locations and the initial location are required. */
OldProcBody:
    OldVarDeclList OldStates LocFlags Init OldTransitions
  ;

OldVarDeclList:
    %empty
  | OldVarDeclList OldVarDecl
  ;

OldStates:
    T_STATE OldStateDeclList ';'
  | error ';'
  ;

OldStateDeclList:
    OldStateDecl
  | OldStateDeclList ',' OldStateDecl
  ;

OldStateDecl:
    NonTypeId                              { CALL(@1, @1, procState($<string>1, false, false)); }
  | NonTypeId '{' OldInvariant '}'         { CALL(@1, @4, procState($<string>1, true, false)); }
  ;

/* A comma list joined by conjunction, left to right. */
OldInvariant:
    Expression
  | Expression error ','
  | OldInvariant ',' Expression            { CALL(@1, @3, exprBinary(AND)); }
  ;

OldTransitions:
    %empty
  | T_TRANS OldTransitionList ';'
  | T_TRANS error ';'
  ;

OldTransitionList:
    OldTransition
  | OldTransitionList ',' OldTransitionOpt
  ;

OldTransition:
    NonTypeId T_ARROW NonTypeId '{'
        { CALL(@1, @3, procEdgeBegin($<string>1, $<string>3, true, "")); }
    OldGuard Sync Assign '}'
        { transitionSource = $<string>1; CALL(@1, @8, procEdgeEnd($<string>1, $<string>3)); }
  ;

OldTransitionOpt:
    T_ARROW NonTypeId '{'
        { CALL(@1, @2, procEdgeBegin(transitionSource.c_str(), $<string>2, true, "")); }
    OldGuard Sync Assign '}'
        { CALL(@1, @7, procEdgeEnd(transitionSource.c_str(), $<string>2)); }
  | OldTransition
  ;

OldGuard:
    %empty
  | T_GUARD OldGuardList ';'               { CALL(@2, @2, procGuard()); }
  | T_GUARD OldGuardList error ';'         { CALL(@2, @3, procGuard()); }
  ;

/* A comma list joined by conjunction, left to right. */
OldGuardList:
    Expression
  | OldGuardList ',' Expression            { CALL(@1, @3, exprBinary(AND)); }
  ;

/* ---- names and expressions ------------------------------------------- */

NonTypeId:
    T_ID
  | 'A'                                    { copyText($<string>$, "A"); }
  | 'U'                                    { copyText($<string>$, "U"); }
  | 'W'                                    { copyText($<string>$, "W"); }
  | 'R'                                    { copyText($<string>$, "R"); }
  | 'E'                                    { copyText($<string>$, "E"); }
  | T_SUP                                  { copyText($<string>$, "sup"); }
  | T_INF                                  { copyText($<string>$, "inf"); }
  ;

Id:
    NonTypeId
  | T_TYPENAME
  ;

/* The callee is on the builder's stack when the arguments begin. */
CallBegin:
    %empty                                 { CALL(@-1, @0, exprCallBegin()); }
  ;

Expression:
    T_FALSE                                { CALL(@1, @1, exprFalse()); }
  | T_TRUE                                 { CALL(@1, @1, exprTrue()); }
  | T_NAT                                  { CALL(@1, @1, exprNar($<number>1)); }
  | T_FLOATING                             { CALL(@1, @1, exprDouble($<floating>1)); }
  | T_MINUS T_POS_NEG_MAX                  { CALL(@1, @2, exprNar(INT32_MIN)); }
  | BuiltinFunction1 '(' Expression ')'
        { CALL(@1, @4, exprBuiltinFunction1(static_cast<kind_t>($<number>1))); }
  | NonTypeId                              { CALL(@1, @1, exprId($<string>1)); }
  | Expression '(' CallBegin ArgList ')'   { CALL(@1, @5, exprCallEnd($<number>4)); }
  | Expression '(' CallBegin error ')'     { CALL(@1, @5, exprCallEnd(0)); }
  | Expression '[' Expression ']'          { CALL(@1, @4, exprArray()); }
  /* The damaged index becomes false, so the element is still one entry. */
  | Expression '[' error ']'               { CALL(@1, @4, exprFalse()); CALL(@1, @4, exprArray()); }
  | '(' Expression ')'
  | '(' error ')'                          { CALL(@1, @3, exprFalse()); }
  | Expression T_INCREMENT                 { CALL(@1, @2, exprPostIncrement()); }
  | Expression T_DECREMENT                 { CALL(@1, @2, exprPostDecrement()); }
  | T_INCREMENT Expression %prec UOPERATOR { CALL(@1, @2, exprPreIncrement()); }
  | T_DECREMENT Expression %prec UOPERATOR { CALL(@1, @2, exprPreDecrement()); }
  | Expression '.' NonTypeId               { CALL(@1, @3, exprDot($<string>3)); }
  | Expression '\''                        { CALL(@1, @2, exprUnary(RATE)); }
  | T_DEADLOCK                             { CALL(@1, @1, exprDeadlock()); }
  | UnaryOp Expression %prec UOPERATOR     { CALL(@1, @2, exprUnary(static_cast<kind_t>($<number>1))); }
  | Assignment
  | Expression T_PLUS Expression           { CALL(@1, @3, exprBinary(PLUS)); }
  | Expression T_MINUS Expression          { CALL(@1, @3, exprBinary(MINUS)); }
  | Expression T_MULT Expression           { CALL(@1, @3, exprBinary(MULT)); }
  | Expression T_DIV Expression            { CALL(@1, @3, exprBinary(DIV)); }
  | Expression T_MOD Expression            { CALL(@1, @3, exprBinary(MOD)); }
  | Expression '&' Expression              { CALL(@1, @3, exprBinary(BIT_AND)); }
  | Expression T_OR Expression             { CALL(@1, @3, exprBinary(BIT_OR)); }
  | Expression T_XOR Expression            { CALL(@1, @3, exprBinary(XOR)); }
  | Expression T_LSHIFT Expression         { CALL(@1, @3, exprBinary(LSHIFT)); }
  | Expression T_RSHIFT Expression         { CALL(@1, @3, exprBinary(RSHIFT)); }
  | Expression T_BOOL_AND Expression       { CALL(@1, @3, exprBinary(AND)); }
  | Expression T_KW_AND Expression         { CALL(@1, @3, exprBinary(AND)); }
  | Expression T_BOOL_OR Expression        { CALL(@1, @3, exprBinary(OR)); }
  | Expression T_KW_OR Expression          { CALL(@1, @3, exprBinary(OR)); }
  | Expression T_MIN Expression            { CALL(@1, @3, exprBinary(MIN)); }
  | Expression T_MAX Expression            { CALL(@1, @3, exprBinary(MAX)); }
  | Expression T_LT Expression             { CALL(@1, @3, exprBinary(LT)); }
  | Expression T_LEQ Expression            { CALL(@1, @3, exprBinary(LE)); }
  | Expression T_EQ Expression             { CALL(@1, @3, exprBinary(EQ)); }
  | Expression T_NEQ Expression            { CALL(@1, @3, exprBinary(NEQ)); }
  | Expression T_GEQ Expression            { CALL(@1, @3, exprBinary(GE)); }
  | Expression T_GT Expression             { CALL(@1, @3, exprBinary(GT)); }
  /* a imply b is built as (not a) or b. */
  | Expression T_KW_IMPLY
        { CALL(@1, @1, exprUnary(NOT)); }
    Expression
        { CALL(@3, @3, exprBinary(OR)); }
  | Expression '?' Expression ':' Expression
                                           { CALL(@1, @5, exprInlineIf()); }
  | T_SUM '(' Id ':' Type ')'
        { CALL(@1, @6, exprSumBegin($<string>3)); }
    Expression %prec T_ASSIGNMENT
        { CALL(@1, @8, exprSumEnd($<string>3)); }
  | T_FORALL '(' Id ':' Type ')'
        { CALL(@1, @6, exprForAllBegin($<string>3)); }
    Expression %prec T_ASSIGNMENT
        { CALL(@1, @8, exprForAllEnd($<string>3)); }
  | T_EXISTS '(' Id ':' Type ')'
        { CALL(@1, @6, exprExistsBegin($<string>3)); }
    Expression %prec T_ASSIGNMENT
        { CALL(@1, @8, exprExistsEnd($<string>3)); }
  ;

Assignment:
    Expression AssignOp Expression %prec T_ASSIGNMENT
        { CALL(@1, @3, exprAssignment(static_cast<kind_t>($<number>2))); }
  ;

AssignOp:
    T_ASSIGNMENT                           { $<number>$ = ASSIGN; }
  | T_ASSPLUS                              { $<number>$ = ASSPLUS; }
  | T_ASSMINUS                             { $<number>$ = ASSMINUS; }
  | T_ASSDIV                               { $<number>$ = ASSDIV; }
  | T_ASSMOD                               { $<number>$ = ASSMOD; }
  | T_ASSMULT                              { $<number>$ = ASSMULT; }
  | T_ASSAND                               { $<number>$ = ASSAND; }
  | T_ASSOR                                { $<number>$ = ASSOR; }
  | T_ASSXOR                               { $<number>$ = ASSXOR; }
  | T_ASSLSHIFT                            { $<number>$ = ASSLSHIFT; }
  | T_ASSRSHIFT                            { $<number>$ = ASSRSHIFT; }
  ;

UnaryOp:
    T_MINUS                                { $<number>$ = MINUS; }
  | T_PLUS                                 { $<number>$ = PLUS; }
  | T_EXCLAM                               { $<number>$ = NOT; }
  | T_KW_NOT                               { $<number>$ = NOT; }
  ;

BuiltinFunction1:
    T_COS                                  { $<number>$ = COS; }
  | T_SIN                                  { $<number>$ = SIN; }
  | T_EXP                                  { $<number>$ = EXP; }
  | T_LOG                                  { $<number>$ = LOG; }
  | T_SQRT                                 { $<number>$ = SQRT; }
  | T_RANDOM                               { $<number>$ = RANDOM; }
  ;

ArgList:
    %empty                                 { $<number>$ = 0; }
  | Expression                             { $<number>$ = 1; }
  | ArgList ',' Expression                 { $<number>$ = $<number>1 + 1; }
  ;

ExprList:
    Expression
  | ExprList ',' Expression                { CALL(@1, @3, exprComma()); }
  ;

/* ---- queries ----------------------------------------------------------- */

/* The query part: one query per line, each handed to the builder with
   property() as soon as it is complete. There is no error recovery here:
   the first syntax error abandons the query text. */
Korval:
    T_PROPERTY PropertyList
  ;

PropertyList:
    PropertyList2 Property
  ;

PropertyList2:
    %empty
  | PropertyList2 Property '\n'
  ;

Property:
    %empty
  | PropertyExpr
  | SupPrefix NonEmptyExpressionList
        { CALL(@1, @2, exprNary(LIST, static_cast<uint32_t>($<number>2)));
          CALL(@1, @2, exprBinary(SUP));
          CALL(@1, @2, property()); }
  | InfPrefix NonEmptyExpressionList
        { CALL(@1, @2, exprNary(LIST, static_cast<uint32_t>($<number>2)));
          CALL(@1, @2, exprBinary(INF));
          CALL(@1, @2, property()); }
  ;

/* Without a condition the supremum ranges over every reachable state. */
SupPrefix:
    T_SUP ':'                              { CALL(@1, @2, exprTrue()); }
  | T_SUP '{' Expression '}' ':'
  ;

InfPrefix:
    T_INF ':'                              { CALL(@1, @2, exprTrue()); }
  | T_INF '{' Expression '}' ':'
  ;

SubProperty:
    T_AF Expression                        { CALL(@1, @2, exprUnary(AF)); }
  | T_AG Expression                        { CALL(@1, @2, exprUnary(AG)); }
  | T_EF Expression                        { CALL(@1, @2, exprUnary(EF)); }
  | T_EG Expression                        { CALL(@1, @2, exprUnary(EG)); }
  | T_AG '(' Expression BoolOrKWAnd T_AF Expression ')'
        { CALL(@5, @6, exprUnary(AF));
          CALL(@3, @6, exprBinary(AND));
          CALL(@1, @7, exprUnary(AG)); }
  | Expression T_LEADSTO Expression        { CALL(@1, @3, exprBinary(LEADSTO)); }
  | 'A' '[' Expression 'U' Expression ']'  { CALL(@1, @6, exprBinary(A_UNTIL)); }
  | 'A' '[' Expression 'W' Expression ']'  { CALL(@1, @6, exprBinary(A_WEAKUNTIL)); }
  ;

BoolOrKWAnd:
    T_KW_AND
  | T_BOOL_AND
  ;

PropertyExpr:
    SubProperty                            { CALL(@1, @1, property()); }
  | T_AG_MULT Expression
        { CALL(@1, @2, exprUnary(AG_MULT)); CALL(@1, @2, property()); }
  | T_EF_MULT Expression
        { CALL(@1, @2, exprUnary(EF_MULT)); CALL(@1, @2, property()); }
  | T_PMAX Expression
        { CALL(@1, @2, exprUnary(PROPERTY_KIND_60)); CALL(@1, @2, property()); }
  | T_SCENARIO ':' NonTypeId
        { CALL(@1, @3, scenario($<string>3));
          CALL(@1, @3, exprScenario($<string>3));
          CALL(@1, @3, property()); }
  | T_PROBA '[' BoundType ']' '(' PathType Expression ')' CmpGLE T_FLOATING
        { CALL(@1, @10, exprProbaQualitative($<number>3, $<number>6, static_cast<kind_t>($<number>9),
                                             $<floating>10));
          CALL(@1, @10, property()); }
  | T_PROBA '[' BoundType ']' '(' PathType Expression ')'
        { CALL(@1, @8, exprProbaQuantitative($<number>3, $<number>6, false));
          CALL(@1, @8, property()); }
  | T_PROBA '[' BoundType ']' '(' Expression 'U' Expression ')'
        { CALL(@1, @9, exprProbaQuantitative($<number>3, DIAMOND, true));
          CALL(@1, @9, property()); }
  | T_PROBA '[' BoundType ']' '(' PathType Expression ')' T_GEQ
    T_PROBA '[' BoundType ']' '(' PathType Expression ')'
        { CALL(@1, @17, exprProbaCompare($<number>3, $<number>6, $<number>12, $<number>15));
          CALL(@1, @17, property()); }
  | T_SIMULATE T_NAT '[' BoundType ']' '{' NonEmptyExpressionList '}'
        { CALL(@1, @8, exprSimulate($<number>2, $<number>4, $<number>7, false, 0));
          CALL(@1, @8, property()); }
  | T_SIMULATE T_NAT '[' BoundType ']' '{' NonEmptyExpressionList '}' ':' Expression
        { CALL(@1, @10, exprSimulate($<number>2, $<number>4, $<number>7, true, 0));
          CALL(@1, @10, property()); }
  | T_SIMULATE T_NAT '[' BoundType ']' '{' NonEmptyExpressionList '}' ':' T_NAT ':' Expression
        { CALL(@1, @12, exprSimulate($<number>2, $<number>4, $<number>7, true, $<number>10));
          CALL(@1, @12, property()); }
  | 'E' '[' BoundType ';' Expression ']' '(' Id ':' Expression ')'
        { CALL(@1, @11, exprProbaExpected($<number>3, $<string>8));
          CALL(@1, @11, property()); }
  | T_MITL MITLExpression
        { CALL(@1, @2, exprMitlUntil()); CALL(@1, @2, property()); }
  ;

BoundType:
    T_LEQ Expression                       { $<number>$ = 1; }
  | T_HASH T_LEQ Expression                { $<number>$ = 0; }
  | Expression T_LEQ Expression            { $<number>$ = 2; }
  ;

CmpGLE:
    T_GEQ                                  { $<number>$ = GE; }
  | T_LEQ                                  { $<number>$ = LE; }
  ;

PathType:
    T_BOX                                  { $<number>$ = BOX; }
  | T_DIAMOND                              { $<number>$ = DIAMOND; }
  ;

MITLExpression:
    Expression                             { CALL(@1, @1, exprMitlAtom()); }
  | '(' MITLExpression 'U' '[' T_NAT ';' T_NAT ']' MITLExpression ')'
        { CALL(@1, @10, exprMitlUntil($<number>5, $<number>7)); }
  | '(' MITLExpression 'R' '[' T_NAT ';' T_NAT ']' MITLExpression ')'
        { CALL(@1, @10, exprMitlRelease($<number>5, $<number>7)); }
  | '(' MITLExpression T_MITL_AND MITLExpression ')'
                                           { CALL(@1, @5, exprMitlConj()); }
  | '(' MITLExpression T_MITL_OR MITLExpression ')'
                                           { CALL(@1, @5, exprMitlDisj()); }
  | '(' T_MITL_NEXT MITLExpression ')'     { CALL(@1, @4, exprMitlNext()); }
  ;

NonEmptyExpressionList:
    Expression                             { $<number>$ = 1; }
  | NonEmptyExpressionList ',' Expression  { $<number>$ = $<number>1 + 1; }
  ;

/* ---- end of queries ---------------------------------------------------- */

%%

namespace
{
    /* The English texts of the generated parser's messages and their keys. */
    struct Translation
    {
        const char* english;
        const char* key;
    };

    constexpr Translation translations[] = {
        {"syntax error", "$syntax_error"},
        {"memory exhausted", "$memory_exhausted"},
        {"syntax error, unexpected %s", "$syntax_error: $unexpected %s"},
        {"syntax error: cannot back up", "$syntax_error: $cannot_back_up"},
        {"syntax error, unexpected %s, expecting %s", "$syntax_error: $unexpected %s, $expecting %s"},
        {"syntax error, unexpected %s, expecting %s or %s",
         "$syntax_error: $unexpected %s, $expecting %s $or %s"},
        {"syntax error, unexpected %s, expecting %s or %s or %s",
         "$syntax_error: $unexpected %s, $expecting %s $or %s $or %s"},
        {"syntax error, unexpected %s, expecting %s or %s or %s or %s",
         "$syntax_error: $unexpected %s, $expecting %s $or %s $or %s $or %s"},
    };

    const char* translate(const std::string& english)
    {
        for (const Translation& translation : translations) {
            if (english == translation.english) {
                return translation.key;
            }
        }
        return nullptr;
    }

    /* The name of a terminal in messages. */
    std::string terminalName(yysymbol_kind_t symbol)
    {
        switch (symbol) {
        case YYSYMBOL_YYEOF: return "$end";
        case YYSYMBOL_YYerror: return "error";
        case YYSYMBOL_YYUNDEF: return "$undefined";
        default: break;
        }
        const std::string name = yysymbol_name(symbol);
        return name == "'\\''" ? "'''" : name;
    }

    /* Reports the message at the range: each %s of the translated format
       takes the next name. */
    void report(const ZALT_LTYPE& range, const std::string& english, const std::vector<std::string>& names)
    {
        const char* key = translate(english);
        const std::string format = key != nullptr ? key : english;
        std::string message;
        size_t next = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < names.size()) {
                message += names[next++];
                ++i;
            } else {
                message += format[i];
            }
        }
        setSpan(range, range);
        ZALT::parseContext.builder->handleError(message);
    }
}

static void zalt_error(const ZALT_LTYPE* range, const char* message)
{
    report(*range, message, {});
}

static int yyreport_syntax_error(const yypcontext_t* context)
{
    const ZALT_LTYPE& range = *yypcontext_location(context);
    if (yypact_value_is_default(yypact[+*context->yyssp])) {
        report(range, "syntax error", {});
        return 0;
    }
    std::vector<std::string> names{terminalName(yypcontext_token(context))};
    std::string english = "syntax error, unexpected %s";
    constexpr int maximum = 4;
    if (yypcontext_expected_tokens(context, nullptr, 0) <= maximum) {
        yysymbol_kind_t expected[maximum];
        const int count = yypcontext_expected_tokens(context, expected, maximum);
        for (int i = 0; i < count; ++i) {
            english += i == 0 ? ", expecting %s" : " or %s";
            names.push_back(terminalName(expected[i]));
        }
    }
    report(range, english, names);
    return 0;
}
