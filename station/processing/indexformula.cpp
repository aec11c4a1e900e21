/*
 * Turns a written band formula such as (b4-b3)/(b4+b3) into one value per pixel. checkFormula()
 * refuses text outside the small grammar, normalizeFormula() shortens each band name to one
 * letter, and changeFun() rewrites the letters as postfix text plus a separate list of constants.
 * That pair is run directly by evaluatePostfix(), or turned by CompiledFormula::compile() into an
 * op list for evaluate() and evaluateRow(). The evaluators must agree: a reflectance outside 0..1
 * counts as 0, and a missing operand reads as kEmptyStackValue. changeFun() reports no syntax
 * errors, so text should pass checkFormula() first.
 */
#include "skylookprocessing/indexformula.h"

#include <QDebug>
#include <QRegularExpression>

#include <simd/simd.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace skyproc {

namespace {

bool isOp(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/');
}

bool isBandLetter(QChar c)
{
    return c >= QLatin1Char('a') && c <= QLatin1Char('f');
}

// Returns false in every case, so a failed check can set its reason and leave in one statement.
// The reason is dropped when the caller passes no string.
bool refuse(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// Anything that is not an operator ranks -1, below both levels. changeFun() relies on this: its
// pop loop stops at '(' and at the '#' on the bottom of its stack.
int precedence(char c)
{
    if (c == '+' || c == '-')
        return 0;
    if (c == '*' || c == '/')
        return 1;
    return -1;
}

// The limits themselves are kept: 1.0 stays 1.0, while 1.01 and -0.01 become 0. The letters e and
// f give indexes 4 and 5, which have no entry in the array and read as 0. A NaN fails both
// comparisons and is passed on.
inline double bandValue(const float reflectance[4], int band)
{
    if (band < 0 || band > 3)
        return 0.0;
    const double v = reflectance[band];
    return (v > 1.0 || v < 0.0) ? 0.0 : v;
}

} // namespace

bool isNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(-?[0-9])|(-?\\d+)(.\\d+)$"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() && m.capturedStart() == 0;
}

// One letter per band lets the later steps judge an operand by a single character and its two
// neighbours: "b4×2" becomes "d*2".
QString normalizeFormula(const QString& formula)
{
    QString s = formula;
    s.replace(QChar(0x00D7), QLatin1Char('*'));
    s.replace(QLatin1String("b1"), QLatin1String("a"));
    s.replace(QLatin1String("b2"), QLatin1String("b"));
    s.replace(QLatin1String("b3"), QLatin1String("c"));
    s.replace(QLatin1String("b4"), QLatin1String("d"));
    s.replace(QLatin1String("b5"), QLatin1String("e"));
    s.replace(QLatin1String("b6"), QLatin1String("f"));
    return s;
}

bool checkFormula(const QString& formula, QString* why)
{
    if (formula.isEmpty())
        return refuse(why, QStringLiteral("empty formula"));
    if (formula.size() > kMaxFormulaLength)
        return refuse(why, QStringLiteral("formula longer than %1 characters").arg(kMaxFormulaLength));

    // Only the run's four bands exist; any other letter is not in the language.
    QString bandsRemoved = formula;
    bandsRemoved.replace(QChar(0x00D7), QLatin1Char('*'));
    // Whatever is left after the bands are taken out must be a digit, a point, an operator or a
    // parenthesis. "b5*2" keeps its b and is refused here, although normalizeFormula() has a
    // letter for it.
    bandsRemoved.remove(QRegularExpression(QStringLiteral("b[1-4]")));
    if (bandsRemoved.contains(QRegularExpression(QStringLiteral("[^0-9.+\\-*/()]"))))
        return refuse(why, QStringLiteral("only b1, b2, b3, b4, numbers, + - * / and parentheses are allowed"));

    const QString letters = normalizeFormula(formula);
    QString rest = letters;
    rest.remove(QRegularExpression(QStringLiteral("[()+\\-*/.]")));
    static const QRegularExpression alnum(QStringLiteral("^[A-Za-z0-9]+$"));
    // The text is empty at this point when the formula was made of operators, points and
    // parentheses only, such as "(+)".
    if (!alnum.match(rest).hasMatch())
        return refuse(why, QStringLiteral("formula holds no operand"));

    QString c = letters;
    const int len = c.size();
    for (int i = 0; i < len; ++i) {
        if (!isBandLetter(c[i]))
            continue;
        // The right neighbour may be an operator or ')', the left one an operator or '('. So "2b1"
        // and "b1b2" are refused, and so is a lone "b1", which has no operator to its right.
        // "(b1)" passes.
        const bool rightGood = i + 1 < len && (isOp(c[i + 1]) || c[i + 1] == QLatin1Char(')'));
        const bool leftGood = i > 0 && (isOp(c[i - 1]) || c[i - 1] == QLatin1Char('('));
        if (i == 0) {
            if (!rightGood)
                return refuse(why, QStringLiteral("a band must be combined with an operator"));
        } else if ((!rightGood && i != len - 1) || !leftGood) {
            return refuse(why, QStringLiteral("a band must stand between operators"));
        }
    }
    // With the bands checked, each becomes the digit 1, so the scan below has only numbers to deal
    // with: "d*2" is read as "1*2". The neighbour check above keeps this 1 from running into the
    // digits of a real number.
    for (int i = 0; i < len; ++i)
        if (isBandLetter(c[i]) || c[i] == QLatin1Char('g'))
            c[i] = QLatin1Char('1');

    int open = 0;
    QString number;
    for (int i = 0; i < len; ++i) {
        const QChar ch = c[i];
        const bool first = i == 0, last = i == len - 1;
        const QChar prev = first ? QChar() : c[i - 1];
        const QChar next = last ? QChar() : c[i + 1];
        // isDigit() also accepts digits of other scripts; the limit of 128 keeps to ASCII, the
        // only digits changeFun() recognises.
        if (ch.isDigit() && ch.unicode() < 128) {
            number += ch;
            continue;
        }
        if (ch == QLatin1Char('.')) {
            number += ch;
            if (first || last || !prev.isDigit() || !next.isDigit())
                return refuse(why, QStringLiteral("misplaced decimal point"));
            continue;
        }
        // An operator or parenthesis ends the number collected so far. A number that runs to the
        // end of the text is checked after the loop.
        if (!number.isEmpty()) {
            if (!isNumber(number))
                return refuse(why, QStringLiteral("malformed number"));
            number.clear();
        }
        const bool nextIsOpOrClose = !last && (isOp(next) || next == QLatin1Char('.') || next == QLatin1Char(')'));
        if (ch == QLatin1Char('+') || ch == QLatin1Char('*') || ch == QLatin1Char('/')) {
            if (first || last || nextIsOpOrClose)
                return refuse(why, QStringLiteral("operator without operands"));
        } else if (ch == QLatin1Char('-')) {
            // Unlike the other operators, a minus may come first or follow '(', where it negates.
            // It may not follow another operator: "2*-3" is refused at the '*', and has to be
            // written "2*(-3)".
            if (last || nextIsOpOrClose)
                return refuse(why, QStringLiteral("operator without operands"));
        } else if (ch == QLatin1Char('(')) {
            ++open;
            // There is no implied multiplication, so "2(b1+b2)" is refused. An empty pair "()" is
            // caught here too, because ')' counts among the characters that may not follow.
            if (last || (next != QLatin1Char('-') && nextIsOpOrClose) || (!first && prev.isDigit()))
                return refuse(why, QStringLiteral("misplaced opening parenthesis"));
        } else if (ch == QLatin1Char(')')) {
            if (first)
                return refuse(why, QStringLiteral("misplaced closing parenthesis"));
            if (!last && (next == QLatin1Char('(') || next == QLatin1Char('.') || next.isDigit()))
                return refuse(why, QStringLiteral("misplaced closing parenthesis"));
            // The count is tested at each ')', not just at the end: "1)+(2" has equal numbers of
            // both but drops to -1 at its first parenthesis.
            if (--open < 0)
                return refuse(why, QStringLiteral("unbalanced parentheses"));
        } else {
            return refuse(why, QStringLiteral("unexpected character"));
        }
    }
    if (!number.isEmpty() && !isNumber(number))
        return refuse(why, QStringLiteral("malformed number"));
    if (open != 0)
        return refuse(why, QStringLiteral("unbalanced parentheses"));

    QByteArray postfix;
    QList<double> constants;
    // A trial conversion whose results are dropped. The postfix text can be longer than the
    // formula, since every token gets a blank and a leading minus adds a "g ", so its length has
    // to be measured as well.
    if (!changeFun(letters.toUtf8(), postfix, constants))
        return refuse(why, QStringLiteral("formula too long"));
    return true;
}

// Operands go straight to the output while operators wait on a stack until one of lower or equal
// rank, a ')' or the end releases them. "(d-c)/(d+c)" becomes "d c - d c + / ". Each number is
// written as "g" and its value is appended to constants, so the n-th g belongs to the n-th
// constant. Both outputs are cleared first and are filled even when the result is false.
bool changeFun(const QByteArray& letters, QByteArray& postfix, QList<double>& constants)
{
    constants.clear();
    postfix.clear();
    // The '#' is never popped. It spares the operator branch a test for an empty stack, and a size
    // of 1 means that no operator is waiting.
    QByteArray stack("#");
    QByteArray number;
    bool inNumber = false;
    const int len = letters.size();
    auto isNumChar = [](char ch) { return (ch >= '0' && ch <= '9') || ch == '.'; };
    for (int k = 0; k < len; ++k) {
        const char ch = letters[k];
        if (ch == '(') {
            stack.append(ch);
        } else if (ch == ')') {
            while (stack.size() > 1 && stack.back() != '(') {
                postfix.append(stack.back()).append(' ');
                stack.chop(1);
            }
            // Drops the matching '(', which never reaches the output; the order of the postfix
            // text already expresses the grouping.
            if (stack.size() > 1)
                stack.chop(1);
        } else if (ch == '+' || ch == '-' || ch == '*' || ch == '/') {
            // A minus with no left operand negates: 0 - operand.
            if (ch == '-' && (k == 0 || letters[k - 1] == '(')) {
                postfix.append("g ");
                constants.append(0.0);
            }
            // Popping on equal rank makes operators group from the left: "a-b-c" gives "a b - c -
            // ", which is (a-b)-c. For "-a*b" the minus stays below the '*', giving "g a b * - ",
            // or 0-(a*b).
            while (precedence(stack.back()) >= precedence(ch)) {
                postfix.append(stack.back()).append(' ');
                stack.chop(1);
            }
            stack.append(ch);
        } else if (ch >= 'a' && ch <= 'f') {
            while (k < len && letters[k] >= 'a' && letters[k] <= 'f')
                postfix.append(letters[k++]);
            // The inner loop stopped on the character after the letters, and the for loop steps on
            // by itself; without this step back that character would be skipped.
            --k;
            postfix.append(' ');
        } else {
            if (k == 0 || !isNumChar(letters[k - 1]))
                inNumber = true;
            number.append(ch);
            const bool ends = k == len - 1 || !isNumChar(letters[k + 1]);
            if (inNumber && ends) {
                postfix.append("g ");
                bool ok = false;
                const double v = number.toDouble(&ok);
                // Text that does not convert still adds an entry, because a missing one would
                // shift the constants of all later g tokens.
                constants.append(ok ? v : 0.0);
                number.clear();
                inNumber = false;
            }
        }
    }
    while (stack.size() > 1) {
        postfix.append(stack.back()).append(' ');
        stack.chop(1);
    }
    QStringList values;
    for (double v : constants)
        values << QString::number(v);
    qDebug().noquote() << "changeFun>>>" << QString::fromLatin1(postfix)
                       << QStringLiteral("(%1)").arg(values.join(QStringLiteral(", ")));
    return postfix.size() <= kPostfixBufferSize - 1;
}

// Interprets the postfix text anew on each call; compile() does that decoding once for repeated
// use. The result is the top of the stack, or kEmptyStackValue for an empty text.
double evaluatePostfix(const QByteArray& postfix, const QList<double>& constants, const float reflectance[4])
{
    std::vector<double> stack;
    stack.reserve(100);
    auto pop = [&stack]() {
        if (stack.empty())
            return kEmptyStackValue;
        const double v = stack.back();
        stack.pop_back();
        return v;
    };
    int m = -1;
    for (char ch : postfix) {
        if (ch == ' ' || ch == '\0')
            continue;
        switch (ch) {
        case '+': case '-': case '*': case '/': {
            // The right operand was pushed last, so it comes off first: "a b - " must give a - b.
            // Division by zero is not trapped, and the infinity or NaN goes on to the caller.
            const double y = pop();
            const double x = pop();
            stack.push_back(ch == '+' ? x + y : ch == '-' ? x - y : ch == '*' ? x * y : x / y);
            break;
        }
        case 'g':
            // The index stops at the last constant, so surplus g tokens repeat it; with an empty
            // list they read as 0.
            if (m < constants.size() - 1)
                ++m;
            stack.push_back(m >= 0 ? constants[m] : 0.0);
            break;
        default:
            stack.push_back(ch >= 'a' && ch <= 'f' ? bandValue(reflectance, ch - 'a') : 0.0);
        }
    }
    return stack.empty() ? kEmptyStackValue : stack.back();
}

// Resolves each token into an op and records in op.top how many values lie on the stack before it.
// For "a b * " the tops are 0, 1 and 2 and the greatest depth is 2. Must run before the
// evaluators, and returns false when the text holds no token.
bool CompiledFormula::compile(const QByteArray& postfix, const QList<double>& constants)
{
    m_ops.clear();
    int m = -1;
    int depth = 0, maxDepth = 0;
    for (char ch : postfix) {
        if (ch == ' ' || ch == '\0')
            continue;
        Op op{ch, -1, 0.0, depth};
        if (ch == '+' || ch == '-' || ch == '*' || ch == '/') {
            // An operator takes two values and leaves one. With fewer than two present the missing
            // ones are replaced, and one result still remains, hence 1.
            depth = depth >= 2 ? depth - 1 : 1;
        } else {
            if (ch == 'g') {
                if (m < constants.size() - 1)
                    ++m;
                // The kinds are 'b' for any band, 'k' for a constant, or the operator character
                // itself. The 'b' is not the letter b of the postfix text, whose band is index 1.
                // Constants are copied into the ops, so the list is not needed afterwards.
                op = Op{'k', -1, m >= 0 ? constants[m] : 0.0, depth};
            } else if (ch >= 'a' && ch <= 'f') {
                op = Op{'b', ch - 'a', 0.0, depth};
            } else {
                op = Op{'k', -1, 0.0, depth};
            }
            ++depth;
        }
        maxDepth = std::max(maxDepth, depth);
        m_ops.push_back(op);
    }
    m_stack.assign(size_t(maxDepth) + 2, 0.0);
    return !m_ops.empty();
}

// k counts from 0, so b1 is 0 and b4 is 3.
bool CompiledFormula::readsBand(int k) const
{
    for (const Op& op : m_ops)
        if (op.kind == 'b' && op.band == k)
            return true;
    return false;
}

// Works in the object's own m_stack although it is const. Threads that share one object need the
// other overload, each with its own buffer.
double CompiledFormula::evaluate(const float reflectance[4]) const
{
    return evaluate(reflectance, m_stack.data());
}

// s must have room for the greatest stack depth found by compile(); its earlier contents do not
// matter.
double CompiledFormula::evaluate(const float reflectance[4], double* s) const
{
    int top = 0; // number of values on the stack
    for (const Op& op : m_ops) {
        switch (op.kind) {
        case 'b':
            s[top++] = bandValue(reflectance, op.band);
            break;
        case 'k':
            s[top++] = op.value;
            break;
        default: {
            const double y = top > 0 ? s[--top] : kEmptyStackValue;
            const double x = top > 0 ? s[--top] : kEmptyStackValue;
            s[top++] = op.kind == '+' ? x + y : op.kind == '-' ? x - y : op.kind == '*' ? x * y : x / y;
        }
        }
    }
    return top > 0 ? s[top - 1] : kEmptyStackValue;
}

namespace {

// The element loops of evaluateRow(), built for the wider vector units too
// where the processor has them (one operation a statement: the same values).
SIMD_BODY void loadBandRunBody(const float* b, double* slot, int n)
{
    // Must keep the same limits as bandValue(), or a row would differ from the same pixels
    // evaluated singly.
    for (int i = 0; i < n; ++i) {
        const double v = b[i];
        slot[i] = (v > 1.0 || v < 0.0) ? 0.0 : v;
    }
}

SIMD_WIDE_BUILDS(void, loadBandRun, loadBandRunBody, (const float* b, double* slot, int n), (b, slot, n))

SIMD_BODY void binaryRunBody(char kind, const double* xs, const double* ys, double* result, int n)
{
    // The operator is chosen once outside the loops, leaving each loop a single operation without
    // a branch per pixel. evaluateRow() handles 'b' and 'k' itself, so the default is division.
    switch (kind) {
    case '+':
        for (int i = 0; i < n; ++i)
            result[i] = xs[i] + ys[i];
        break;
    case '-':
        for (int i = 0; i < n; ++i)
            result[i] = xs[i] - ys[i];
        break;
    case '*':
        for (int i = 0; i < n; ++i)
            result[i] = xs[i] * ys[i];
        break;
    default:
        for (int i = 0; i < n; ++i)
            result[i] = xs[i] / ys[i];
    }
}

SIMD_WIDE_BUILDS(void, binaryRun, binaryRunBody, (char kind, const double* xs, const double* ys, double* result, int n),
                 (kind, xs, ys, result, n))

} // namespace

// scratch needs kRowRun doubles for each level of the greatest stack depth. An entry of bands is
// read only if the formula uses that band; readsBand() tells which ones those are.
void CompiledFormula::evaluateRow(const float* const bands[4], int count, double* out, double* scratch) const
{
    // The stack depth before each op does not depend on the pixel, so each
    // op runs over a run of pixels at once: slot t of the stack is the run
    // scratch + t * kRowRun.
    for (int x0 = 0; x0 < count; x0 += kRowRun) {
        // The last run is shorter when count is not a multiple of kRowRun; the slots keep their
        // full spacing.
        const int n = std::min(kRowRun, count - x0);
        int top = 0;
        for (const Op& op : m_ops) {
            top = op.top;
            double* slot = scratch + size_t(top) * kRowRun;
            if (op.kind == 'b') {
                if (op.band < 0 || op.band > 3) {
                    std::fill(slot, slot + n, 0.0);
                } else {
                    loadBandRun(bands[op.band] + x0, slot, n);
                }
                ++top;
                continue;
            }
            if (op.kind == 'k') {
                std::fill(slot, slot + n, op.value);
                ++top;
                continue;
            }
            // A binary op: y from slot top - 1, x from top - 2; a missing
            // operand reads as kEmptyStackValue.
            double* result = scratch + size_t(std::max(0, top - 2)) * kRowRun;
            if (top < 2) {
                // Fewer than two operands (a program of stray operators).
                const double* ys = top == 1 ? scratch : nullptr;
                for (int i = 0; i < n; ++i) {
                    const double x = kEmptyStackValue, y = ys ? ys[i] : kEmptyStackValue;
                    result[i] = op.kind == '+' ? x + y : op.kind == '-' ? x - y : op.kind == '*' ? x * y : x / y;
                }
                top = 1;
                continue;
            }
            // The result replaces the x run. For "a b * ", a is in slot 0 and b in slot 1, and the
            // product goes to slot 0. This works in place because element i is read before it is
            // written.
            binaryRun(op.kind, scratch + size_t(top - 2) * kRowRun, scratch + size_t(top - 1) * kRowRun, result, n);
            top = top >= 2 ? top - 1 : 1;
        }
        // A program without ops leaves top at 0 and fills the row with kEmptyStackValue, as
        // evaluate() returns for one pixel.
        if (top > 0)
            std::copy(scratch + size_t(top - 1) * kRowRun, scratch + size_t(top - 1) * kRowRun + n, out + x0);
        else
            std::fill(out + x0, out + x0 + n, kEmptyStackValue);
    }
}

} // namespace skyproc
