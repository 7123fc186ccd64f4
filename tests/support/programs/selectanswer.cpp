// A stand-in for the console tool's "Select Device" dialog that answers from a script, so the
// console's side can be tested over real pipes without a user. It reads the rows up to "END", then
// writes the lines of $ORVA_SELECT_ANSWER (separated by "|") and ends. A line "-die" ends it at
// once without a further word.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main() {
    std::string line;
    int rows = 0;
    while (std::getline(std::cin, line) && line != "END") {
        ++rows;
    }
    if (line != "END" || rows == 0) {
        return 2;
    }
    for (const QByteArray& answer : qgetenv("ORVA_SELECT_ANSWER").split('|')) {
        if (answer == "-die") {
            std::_Exit(3);
        }
        std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}
