// The custom index formula language, the way the index worker takes a
// formula typed by the user: checked, normalised, turned into a postfix
// program, compiled and evaluated for one pixel. Input: the formula (UTF-8).
#include "skylookprocessing/indexformula.h"

#include "fuzzsupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLogs();
    const QString formula = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const float reflectance[4] = {0.1f, 0.4f, 0.25f, 0.9f};
    // Everything after the check runs only on what the check accepts, as in the worker.
    if (!skyproc::checkFormula(formula))
        return 0;
    QByteArray postfix;
    QList<double> constants;
    if (!skyproc::changeFun(skyproc::normalizeFormula(formula).toUtf8(), postfix, constants))
        return 0;
    skyproc::CompiledFormula program;
    if (!program.compile(postfix, constants))
        return 0;
    const double a = program.evaluate(reflectance);
    const double b = skyproc::evaluatePostfix(postfix, constants, reflectance);
    // The compiled program and the interpreter must agree.
    if (!(a == b || (std::isnan(a) && std::isnan(b))))
        __builtin_trap();
    return 0;
}
