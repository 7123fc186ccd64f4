#include "logs/quantityexpression.h"

#include <muParser.h>

#include <cmath>

namespace {

// Definition files are trusted less than code: a formula longer than this is refused.
constexpr int kMaxExpressionLength = 1024;

// A condition holds when it is above 0: a negative value (such as x-5 for a small x) chooses "else".
double If(double condition, double thenValue, double elseValue) {
    return condition > 0 ? thenValue : elseValue;
}

} // namespace

std::optional<double> EvaluateQuantityExpression(const QString& expression, double x) {
    if (expression.trimmed().isEmpty() || expression.size() > kMaxExpressionLength)
        return std::nullopt;
    try {
        mu::Parser parser;
        parser.DefineVar("x", &x);
        parser.DefineFun("if", If);
        parser.SetExpr(expression.toStdString());
        const double v = parser.Eval();
        if (!std::isfinite(v))
            return std::nullopt;
        return v;
    } catch (const mu::Parser::exception_type&) {
        return std::nullopt;
    }
}
