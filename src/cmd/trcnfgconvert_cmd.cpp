#include "cmd/errorlist_cmd.h"
#include "cmd/program_cmd.h"

#include <QFileInfo>

namespace cmd {

// The TR configuration reader arrives with the configuration-file layer; until then an existing XML
// file cannot be read and is reported as a file of the wrong format.
void ConvertXMLToTRCNFG(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) {
        RaiseToken("FILE_EXITS");
    }
    RaiseToken("FILE_FORMAT");
}

} // namespace cmd
