// Build helper: writes the editor's binary syntax file from its word list (data/syntax/words.txt).
// Usage: orva_syntaxfile <word list> <syntax file>
//
// The file has a 64-byte header whose bytes 52 to 63 hold the six record counts (16-bit, little
// endian), then six blocks of fixed-size records, each record a short string (a length byte, then
// the text) and, in the first two blocks, a second short string from byte 31 on.
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

struct TBlockLayout {
    int Offset, RecordSize, Capacity, WordMax;
};
constexpr TBlockLayout kBlocks[6] = {{64, 140, 200, 30},   {28064, 140, 200, 30},  {56064, 108, 200, 107},
                                     {77664, 56, 200, 55}, {88864, 108, 800, 107}, {175264, 108, 800, 107}};
constexpr int kFileSize = 261664;
constexpr int kParamOffset = 31;
constexpr int kParamMax = 108;

int Fail(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3)
        return Fail(QStringLiteral("usage: orva_syntaxfile <word list> <syntax file>"));
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return Fail(QStringLiteral("cannot read ") + in.fileName());
    QByteArray out(kFileSize, '\0');
    int counts[6] = {};
    int block = -1;
    int lineNo = 0;
    for (const QByteArray& raw : in.readAll().split('\n')) {
        ++lineNo;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString where =
            in.fileName() + QLatin1Char(':') + QString::number(lineNo) + QStringLiteral(": ");
        if (line.size() == 3 && line[0] == '[' && line[2] == ']' && line[1] >= 'A' && line[1] <= 'F') {
            block = line[1] - 'A';
            continue;
        }
        if (block < 0)
            return Fail(where + QStringLiteral("a word before the first block"));
        const TBlockLayout& b = kBlocks[block];
        const int tab = line.indexOf('\t');
        const QByteArray word = (tab < 0 ? line : line.left(tab)).trimmed();
        const QByteArray param = tab < 0 ? QByteArray() : line.mid(tab + 1).trimmed();
        if (word.size() > b.WordMax || param.size() > kParamMax)
            return Fail(where + QStringLiteral("text too long"));
        if (block > 1 && !param.isEmpty())
            return Fail(where + QStringLiteral("only blocks A and B carry a text"));
        if (counts[block] == b.Capacity)
            return Fail(where + QStringLiteral("block full"));
        char* rec = out.data() + b.Offset + counts[block]++ * b.RecordSize;
        rec[0] = char(word.size());
        memcpy(rec + 1, word.constData(), size_t(word.size()));
        if (block <= 1) {
            rec[kParamOffset] = char(param.size());
            memcpy(rec + kParamOffset + 1, param.constData(), size_t(param.size()));
        }
    }
    for (int k = 0; k < 6; ++k) {
        out[52 + 2 * k] = char(counts[k] & 0xFF);
        out[53 + 2 * k] = char(counts[k] >> 8);
    }
    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return Fail(QStringLiteral("cannot write ") + file.fileName());
    return 0;
}
