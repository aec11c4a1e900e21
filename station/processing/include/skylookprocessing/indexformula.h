// The custom index formula language: b1..b4, decimal numbers, + - * / and
// parentheses, e.g. (b4-b2)/(b4+b2). "×" reads as "*".
#pragma once

#include "skylookprocessing/processingexport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace skyproc {

// Longest formula text accepted, and the room of a postfix program.
constexpr int kMaxFormulaLength = 400;
constexpr int kPostfixBufferSize = 1000;

// Value of an operand popped from an empty stack.
constexpr double kEmptyStackValue = -268435455.0;

// True when the text starts with a digit, or with "-" and a digit.
SKYPROC_EXPORT bool isNumber(const QString& text);

// "×" -> "*", then b1..b6 -> a..f (the letter form).
SKYPROC_EXPORT QString normalizeFormula(const QString& formula);

// True when the formula is in the language and can be evaluated: bounded
// length, no stray operators or parentheses, numbers well formed, and no band
// other than b1..b4. *why (when given) tells a refusal's reason.
SKYPROC_EXPORT bool checkFormula(const QString& formula, QString* why = nullptr);

// Converts the letter form into a postfix program ("d b - d b + / ": each token
// followed by one blank; "g" takes the next entry of constants). A leading
// "-" (at the start or after "(") negates: it becomes 0 - operand. False when
// the program would not fit kPostfixBufferSize - 1 characters.
SKYPROC_EXPORT bool changeFun(const QByteArray& letters, QByteArray& postfix, QList<double>& constants);

// Evaluates a postfix program for one pixel. Band values outside [0, 1] count
// as 0; an operand missing from the stack reads as kEmptyStackValue.
SKYPROC_EXPORT double evaluatePostfix(const QByteArray& postfix, const QList<double>& constants,
                                      const float reflectance[4]);

// A postfix program prepared once and evaluated for every pixel, with a
// stack sized for the program, so evaluation never allocates or overflows.
class SKYPROC_EXPORT CompiledFormula {
public:
    bool compile(const QByteArray& postfix, const QList<double>& constants);
    double evaluate(const float reflectance[4]) const;
    // Thread-safe form: stack must hold stackSize() values.
    double evaluate(const float reflectance[4], double* stack) const;
    int stackSize() const { return int(m_stack.size()); }
    // True when the program reads band k (0..3).
    bool readsBand(int k) const;
    // evaluate() for count pixels at once, the same values pixel by pixel:
    // bands[k] holds the reflectances of band k, out receives the results;
    // scratch holds stackSize() * kRowRun values. Thread-safe.
    static constexpr int kRowRun = 256;
    void evaluateRow(const float* const bands[4], int count, double* out, double* scratch) const;

private:
    struct Op {
        char kind; // '+', '-', '*', '/', 'b' (band), 'k' (constant)
        int band;
        double value;
        int top; // values on the stack before the op (the same for every pixel)
    };
    std::vector<Op> m_ops;
    mutable std::vector<double> m_stack;
};

} // namespace skyproc
