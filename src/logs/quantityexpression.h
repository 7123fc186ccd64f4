#pragma once

#include <QString>

#include <optional>

// Evaluates a quantity formula of the standard definition with the variable x set to the raw
// value: arithmetic, comparisons and if(condition, then, else), "." as the decimal separator.
// Empty when the formula cannot be read or evaluated.
std::optional<double> EvaluateQuantityExpression(const QString& expression, double x);
