// The "Select Device" dialog of the console tool, a program of its own so that the console tool
// itself stays without widgets. It reads the device rows from standard input and reports the
// user's choices on standard output (the lines are described in cmd/selectdevicesession_cmd.h).

#include "cmd/selectdevicesession_cmd.h"
#include "cmd/ui/formsel.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

namespace {

void Send(const QByteArray& line) {
    const QByteArray data = line + '\n';
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the console has gone
        }
        done += n;
    }
}

// Reads rows up to "END". False when the input ends early or holds anything but rows.
bool ReadRows(std::vector<cmd::TSelectRow>& rows) {
    QByteArray pending;
    char buffer[4096];
    for (;;) {
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(eol);
            pending.remove(0, eol + 1);
            if (line == "END") {
                return !rows.empty();
            }
            cmd::TSelectRow row;
            if (!cmd::ParseSelectRow(line, row) || int(rows.size()) >= cmd::SelectMaxRows) {
                return false;
            }
            rows.push_back(row);
        }
        if (pending.size() > cmd::SelectMaxLine) {
            return false;
        }
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        pending.append(buffer, n);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<cmd::TSelectRow> rows;
    if (!ReadRows(rows)) {
        return 2;
    }
    cmd::TFormSel form(std::move(rows));
    QObject::connect(&form, &cmd::TFormSel::Shown, [] { Send("SHOW"); });
    QObject::connect(&form, &cmd::TFormSel::SelectedChange,
                     [](int row) { Send("SELECT " + QByteArray::number(row)); });
    QObject::connect(&form, &cmd::TFormSel::Indicate,
                     [](int row) { Send("INDICATE " + QByteArray::number(row)); });
    // The console closes its end when it no longer waits for an answer: the dialog closes too.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &form, [&form, &input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            input.setEnabled(false);
            form.reject();
        }
    });
    const int result = form.exec();
    Send(result == QDialog::Accepted ? "OK" : "ABORT");
    return 0;
}
