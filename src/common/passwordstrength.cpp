/*
 * Rates a password from its length and its mix of characters, then turns the score into a bar
 * position, a label and a pair of colours. Length gives up to 60 points and the four character
 * classes up to 10 each.
 */
#include "common/passwordstrength.h"

#include <QRegularExpression>

#include <algorithm>

TPasswordStrength RatePassword(const QString& password) {
    TPasswordStrength r;
    if (password.isEmpty())
        return r;
    const qsizetype n = password.size();
    int score = static_cast<int>(std::min<qsizetype>(n, 10)) * 6;
    // The last class counts letters and digits together, so the top score needs ten characters with
    // two each of lower-case letters, upper-case letters and digits.
    static const QRegularExpression classes[] = {
        QRegularExpression(QStringLiteral("[a-z]")), QRegularExpression(QStringLiteral("[A-Z]")),
        QRegularExpression(QStringLiteral("[0-9]")), QRegularExpression(QStringLiteral("[a-zA-Z0-9]"))};
    for (const auto& re : classes) {
        // Removing the class's characters and comparing lengths counts them. Two of a class
        // already earn its full 10 points: "abc" gets 18 for length, 10 for lower case and 10 for
        // the combined class, so 38.
        QString rest = password;
        rest.remove(re);
        score += static_cast<int>(std::min<qsizetype>(n - rest.size(), 2)) * 5;
    }
    r.Score = score;
    const QColor red(0xD2, 0x00, 0x00), pink(0xFC, 0xA7, 0xB4);
    const QColor amber(0xDE, 0xA7, 0x01), yellow(0xFE, 0xE2, 0x76);
    const QColor green(0x00, 0xAE, 0x57), lime(0x00, 0xF9, 0x00);
    if (score < 50)
        r = {score, 1, QStringLiteral("Password strength: Very weak"), red, pink};
    else if (score < 60)
        r = {score, 2, QStringLiteral("Password strength: Weak"), red, pink};
    else if (score < 80)
        r = {score, 3, QStringLiteral("Password strength: Medium"), amber, yellow};
    else if (score < 100)
        r = {score, 4, QStringLiteral("Password strength: Strong"), green, lime};
    else
        r = {score, 5, QStringLiteral("Password strength: Very strong"), green, lime};
    return r;
}
