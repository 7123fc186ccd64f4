#include "cmd/programming_cmd.h"

#include "cmd/errorlist_cmd.h"

namespace cmd {

void TModuleProgrammer::AddFileList(const QString& files) {
    FFileList += files.split(u'\r', Qt::SkipEmptyParts);
}

void TModuleProgrammer::Upload() {
    RaiseToken("FILE_FORMAT"); // the file uploads are not available yet
}

} // namespace cmd
