#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The toolbars' separators: each is shown exactly when a button of its "shown by" group and a
// button of its "kept by" group are visible.
struct TToolBarSeparator {
    QString Toolbar;
    QString Separator;
    QStringList ShownBy;
    QStringList KeptBy;
};

// Every separator rule, in the order they are applied.
const std::vector<TToolBarSeparator>& ToolBarSeparators();

// Whether a separator is visible, given which buttons are.
bool SeparatorVisible(const TToolBarSeparator& rule,
                      const std::function<bool(const QString& button)>& visible);
