// The custom index formula language: check, conversion and evaluation.
#include "skylookprocessing/indexformula.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <cmath>

using namespace skyproc;

// Each row pins one rule of checkFormula: a lone band, a missing operator between operands,
// unbalanced or empty brackets, spaces, upper case and bands past b4 are refused. A leading minus
// passes, at the start or after a bracket, while "b4--b2" does not.
TEST(IndexFormula, AcceptsAndRefuses)
{
    struct Case {
        const char* formula;
        bool accepted;
    };
    // The "×" literal is split in two because a hex escape takes every hex digit after it: written
    // in one piece, the b and 2 of "b2" would be read as part of \x97.
    const Case cases[] = {
        {"(b4-b2)/(b4+b2)", true},
        {"b4*0.5+b1", true},
        {"2.5*b1", true},
        {"b4\xC3\x97" "b2", true}, // "×"
        {"1.2.3*b1", true},
        {"-b4+b2", true},
        {"(-b4)*b2", true},
        {"(b4-b3)/(b4+b3)-0.1", true},
        {"b4", false},
        {"b4b2", false},
        {"2b4", false},
        {"b4(", false},
        {"(b4)2", false},
        {"b4+", false},
        {"*b4", false},
        {"b4/.5", false},
        {"(b4-b2", false},
        {"b4-b2)", false},
        {"b4 - b2", false},
        {"B4-b2", false},
        {"", false},
        {"+-*/", false},
        {"b5-b2", false},
        {"b6*b1", false},
        {"g+b1", false},
        {"a+b1", false},
        {"b4--b2", false},
        {"()", false},
        {"b4+()", false},
        {"b4^2", false},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(checkFormula(QString::fromUtf8(c.formula), &why), c.accepted)
            << c.formula << " : " << why.toStdString();
    }
}

// The length starts at 2 and grows by 3 until it reaches kMaxFormulaLength - 3, so f ends at most
// one character below the limit. The longer formula adds 600 characters of equally valid terms, so
// only its length can get it refused.
TEST(IndexFormula, RefusesTooLongFormula)
{
    QString f = QStringLiteral("b1");
    while (f.size() < kMaxFormulaLength - 3)
        f += QStringLiteral("+b1");
    EXPECT_TRUE(checkFormula(f));
    QString longer = f;
    for (int i = 0; i < 200; ++i)
        longer += QStringLiteral("+b2");
    EXPECT_FALSE(checkFormula(longer));
}

// In the postfix text a to d stand for b1 to b4, and each g takes the next entry of the constants
// list. Operators of equal rank group from the left: "b1-b2-b3" becomes "a b - c - ". A leading
// minus is a subtraction from an added constant 0, and "1.2.3", which the check accepts, turns
// into the constant 0.
TEST(IndexFormula, ConvertsToPostfix)
{
    struct Case {
        const char* formula;
        const char* postfix;
        QList<double> constants;
    };
    const Case cases[] = {
        {"(b4-b2)/(b4+b2)", "d b - d b + / ", {}},
        {"b4*0.5+b1", "d g * a + ", {0.5}},
        {"2.5*b1", "g a * ", {2.5}},
        {"b1-b2-b3", "a b - c - ", {}},
        {"b1-b2*b3", "a b c * - ", {}},
        {"-b4+b2", "g d - b + ", {0.0}},
        {"1.2.3*b1", "g a * ", {0.0}},
    };
    for (const Case& c : cases) {
        QByteArray postfix;
        QList<double> constants;
        ASSERT_TRUE(changeFun(normalizeFormula(QString::fromUtf8(c.formula)).toUtf8(), postfix, constants));
        EXPECT_EQ(postfix, QByteArray(c.postfix)) << c.formula;
        EXPECT_EQ(constants, c.constants) << c.formula;
    }
}

TEST(IndexFormula, Evaluates)
{
    // The bands are listed from b1 to b4. They are floats while expected is worked out in double,
    // hence the 1e-6 tolerance below.
    struct Case {
        const char* formula;
        float bands[4];
        double expected;
    };
    const Case cases[] = {
        {"(b4-b2)/(b4+b2)", {0.06f, 0.05f, 0.12f, 0.2f}, (0.2 - 0.05) / (0.2 + 0.05)},
        {"b4*0.5+b1", {0.1f, 0.f, 0.f, 0.4f}, 0.4 * 0.5 + 0.1},
        {"b4\xC3\x97" "b2", {0.f, 0.5f, 0.f, 0.25f}, 0.125},
        {"-b4+b2", {0.f, 0.5f, 0.f, 0.25f}, 0.25},
        {"b1+b2", {1.5f, -0.2f, 0.f, 0.f}, 0.0}, // outside [0, 1] counts as 0
        {"(b1-b2)*((b3+b4)-0.1)/2", {0.4f, 0.1f, 0.2f, 0.3f}, 0.3 * 0.4 / 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(checkFormula(QString::fromUtf8(c.formula))) << c.formula;
        QByteArray postfix;
        QList<double> constants;
        changeFun(normalizeFormula(QString::fromUtf8(c.formula)).toUtf8(), postfix, constants);
        const float b[4] = {float(c.bands[0]), float(c.bands[1]), float(c.bands[2]), float(c.bands[3])};
        const double slow = evaluatePostfix(postfix, constants, b);
        CompiledFormula compiled;
        ASSERT_TRUE(compiled.compile(postfix, constants));
        EXPECT_NEAR(slow, c.expected, 1e-6) << c.formula;
        // The compiled program must agree with the interpreter far more closely than either has to
        // agree with the expected value.
        EXPECT_DOUBLE_EQ(compiled.evaluate(b), slow) << c.formula;
    }
    // 0/0 is NaN, x/0 infinite.
    QByteArray postfix;
    QList<double> constants;
    changeFun(normalizeFormula(QStringLiteral("(b4-b2)/(b4+b2)")).toUtf8(), postfix, constants);
    // With b2 and b4 at 0 the first formula is 0/0, and b1/b2 is 0.1/0. Zero lies inside [0, 1],
    // so the results come from the division and not from the range rule.
    const float zero[4] = {0.1f, 0.f, 0.f, 0.f};
    EXPECT_TRUE(std::isnan(evaluatePostfix(postfix, constants, zero)));
    changeFun(normalizeFormula(QStringLiteral("b1/b2")).toUtf8(), postfix, constants);
    EXPECT_TRUE(std::isinf(evaluatePostfix(postfix, constants, zero)));
}

// "a - " has one operand for two places: a is taken as the right one, and the missing left one
// reads as kEmptyStackValue, giving the marker minus 0.5. An empty program returns the marker
// itself.
TEST(IndexFormula, EmptyStackReadsAsMarker)
{
    const float b[4] = {0.5f, 0.f, 0.f, 0.f};
    EXPECT_DOUBLE_EQ(evaluatePostfix("a - ", {}, b), kEmptyStackValue - 0.5);
    EXPECT_DOUBLE_EQ(evaluatePostfix("", {}, b), kEmptyStackValue);
    CompiledFormula f;
    f.compile("a - ", {});
    EXPECT_DOUBLE_EQ(f.evaluate(b), kEmptyStackValue - 0.5);
}

TEST(IndexFormula, RowEvaluationMatchesPixelByPixel)
{
    // Programs from formulas and hand-made ones (missing operands, a band
    // beyond b4, no op at all), over a row longer than one run of pixels
    // with values outside [0, 1], zeros and NaN.
    QList<QByteArray> programs;
    for (const char* formula : {"(b4-b2)/(b4+b2)", "-b4+b2*3.5", "(b1-b2)*((b3+b4)-0.1)/2", "b1/b2-b3/b4"}) {
        QByteArray postfix;
        QList<double> constants;
        changeFun(normalizeFormula(QString::fromUtf8(formula)).toUtf8(), postfix, constants);
        programs << postfix;
    }
    programs << "a - " << "- " << "a b c + " << "+ + a " << "a e + " << "";
    const int n = 600;
    std::vector<float> bands[4];
    // Band k is 0 where i % 37 equals k and NaN at the remaining multiples of 53; other values run
    // from -0.1 to 1.19, past both ends of [0, 1].
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < n; ++i)
            bands[k].push_back(i % 37 == k ? 0.0f : i % 53 == 0 ? NAN : float((i * (k + 3)) % 130) / 100.0f - 0.1f);
    // These constants replace the ones each formula was converted with. That is fine here because
    // the two ways of evaluating are compared only with each other, not with a true result.
    const QList<double> constants{3.5, 0.1, 2.0};
    for (const QByteArray& postfix : programs) {
        CompiledFormula f;
        f.compile(postfix, constants);
        std::vector<double> scratch(size_t(f.stackSize()) * CompiledFormula::kRowRun);
        // The fill value 7.0 shows up as a mismatch if evaluateRow leaves a pixel unwritten.
        std::vector<double> row(size_t(n), 7.0);
        const float* b[4] = {bands[0].data(), bands[1].data(), bands[2].data(), bands[3].data()};
        f.evaluateRow(b, n, row.data(), scratch.data());
        for (int i = 0; i < n; ++i) {
            const float px[4] = {bands[0][i], bands[1][i], bands[2][i], bands[3][i]};
            const double one = f.evaluate(px);
            // The bytes are compared because NaN never equals NaN, so an ordinary comparison would
            // fail on matching NaN pixels.
            EXPECT_EQ(std::memcmp(&one, &row[size_t(i)], sizeof one), 0)
                << postfix.constData() << " pixel " << i << ": " << one << " / " << row[size_t(i)];
        }
    }
}

// A number may carry a leading minus but has to begin with a digit. More than one point is
// allowed, in line with the formula check accepting "1.2.3*b1".
TEST(IndexFormula, NumberTest)
{
    EXPECT_TRUE(isNumber(QStringLiteral("12")));
    EXPECT_TRUE(isNumber(QStringLiteral("-3.5")));
    EXPECT_TRUE(isNumber(QStringLiteral("1.2.3")));
    EXPECT_FALSE(isNumber(QStringLiteral(".5")));
    EXPECT_FALSE(isNumber(QStringLiteral("x1.5")));
    EXPECT_FALSE(isNumber(QString()));
}
