/*
 * Keeps the upload's row list and the current page host, falling back to a do-nothing host so
 * callers always get a valid reference.
 */
#include "network/configuploadrows.h"

bool NetworkDialogWait = false;

namespace {

TConfigUploadPageHost gHeadless;
TConfigUploadPageHost* gPage = &gHeadless;

} // namespace

QList<TConfigUploadRow>& ConfigUploadRows() {
    static QList<TConfigUploadRow> rows;
    return rows;
}

TConfigUploadPageHost& ConfigUploadPage() {
    return *gPage;
}

void SetConfigUploadPage(TConfigUploadPageHost* page) {
    gPage = page ? page : &gHeadless;
}
