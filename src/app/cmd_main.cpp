#include "cmd/program_cmd.h"
#include "platform/rawfilename.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // From the raw bytes, so that a file whose name is not valid UTF-8 still opens.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << DecodeRawName(QByteArray(argv[i]));
    }
    return cmd::RunCommandTool(arguments);
}
