#pragma once

#include <QColor>
#include <QString>

// The advisory rating of a password typed for a protected file: a score of 0 to 100 and what the
// strength bar and its label show for it. An empty password has score 0, position 0 and no text.
struct TPasswordStrength {
    int Score = 0;
    int Position = 0; // bar position 0..5
    QString Text;
    QColor ColorFrom;
    QColor ColorTo;
};

TPasswordStrength RatePassword(const QString& password);
