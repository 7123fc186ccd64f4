/*
 * Drives the console: coloured text, cursor movement, sounds, line and key input, and a progress
 * bar drawn on top of these. TConsole follows the cursor by counting what it writes, since it does
 * not ask the terminal, and moves by the difference between a saved and the present position.
 * Escape sequences go out only to a terminal, so redirected output stays plain text. A stop signal
 * sets one flag that the input loops test, and restores the cursor and the input mode through
 * file-level state. The constructor installs the handler and the destructor removes it.
 */
#include "cmd/console_cmd.h"

#include "cmd/errorlist_cmd.h"
#include "common/sound.h"
#include "common/soundplayer.h"
#include "platform/rawfilename.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace cmd {

namespace {

// The longest line an answer may have.
constexpr qsizetype kMaxAnswerLine = 4096;

// State the signal handler may touch: plain flags and descriptors only.
volatile std::sig_atomic_t gBreak = 0;
// Set only after gCursorFd, so that a signal arriving in between finds no flag without its
// descriptor.
volatile std::sig_atomic_t gCursorHidden = 0;
volatile std::sig_atomic_t gCursorFd = -1;
// Also tells a nested TRawInput that an outer one already holds the terminal mode.
volatile std::sig_atomic_t gTermiosSaved = 0;
volatile std::sig_atomic_t gTermiosFd = -1;
// No atomic type, so it has to be complete before gTermiosSaved is raised.
struct termios gTermios;

const char kShowCursor[] = "\x1b[?25h";
const char kHideCursor[] = "\x1b[?25l";

// Runs inside the signal handler, so it keeps to write() and tcsetattr(), which POSIX allows
// there; stdio calls such as fputs() are not allowed.
void RestoreTerminal() {
    if (gCursorHidden && gCursorFd >= 0) {
        // The size is taken less one, to leave out the closing zero byte. A failed write is
        // ignored, as a handler can do nothing about it.
        [[maybe_unused]] auto n = ::write(gCursorFd, kShowCursor, sizeof(kShowCursor) - 1);
        gCursorHidden = 0;
    }
    if (gTermiosSaved && gTermiosFd >= 0) {
        ::tcsetattr(gTermiosFd, TCSANOW, &gTermios);
    }
}

// Ctrl+C, a closed terminal and a termination request only ask the program to stop: the flag is
// read at the next checkpoint. The cursor and the terminal mode come back at once, in case the
// program is ended by a further signal.
void OnStopSignal(int) {
    gBreak = 1;
    RestoreTerminal();
}

// exit() does not run the destructors of local objects, so a console or key wait still alive at
// that point gets its terminal restored here.
void AtExitRestore() {
    RestoreTerminal();
}

// There is room for one previous action per signal. Installing twice without a removal in between
// would store OnStopSignal itself as the previous action, so only one signal-handling console may
// live at a time.
struct sigaction gOldInt, gOldTerm, gOldHup;

void InstallStopHandler() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a key wait wakes up and sees the flag
    sigaction(SIGINT, &sa, &gOldInt);
    sigaction(SIGTERM, &sa, &gOldTerm);
    sigaction(SIGHUP, &sa, &gOldHup);
    // Consoles may come and go within a run, but the exit function needs registering only once.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(AtExitRestore);
    }
}

void RemoveStopHandler() {
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGTERM, &gOldTerm, nullptr);
    sigaction(SIGHUP, &gOldHup, nullptr);
}

// ANSI foreground sequence of a 4-bit console colour.
QByteArray ColourSequence(int colour) {
    // Tested before the mask below, which would turn the default into one of the sixteen colours.
    if (colour == clDefault) {
        return "\x1b[39m";
    }
    const int c = colour & 0x0F;
    // The console has blue in bit 0 and red in bit 2, ANSI the reverse, so the two bits change
    // places. Colour 12 (binary 1100) is bright with the red bit: ansi is 1 and the code 91.
    // Colour 1 gives ansi 4 and the code 34.
    const int ansi = ((c & 4) ? 1 : 0) | ((c & 2) ? 2 : 0) | ((c & 1) ? 4 : 0);
    return QByteArray("\x1b[") + QByteArray::number((c & 8) ? 90 + ansi : 30 + ansi) + "m";
}

// Sound() indexes this with the number of the TWavType, so the names have to stand in the order of
// that enumeration.
const char* const kWavNames[] = {"Upload",  "Debug",       "BuildError",   "BuildWarning", "Error",
                                 "Warning", "Information", "Confirmation", "Connect",      "Overflow"};

// Virtual-key code of a byte read from the terminal.
uint16_t KeyCodeOf(unsigned char c) {
    if (c == '\n' || c == '\r') {
        return 13;
    }
    // Letters are folded to capitals, so "y" and "Y" both give 89. A caller has to ask for the
    // capital: a wait for the code of a small letter would not end by that key.
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 'A';
    }
    return c;
}

winsize WindowSize(FILE* stream) {
    winsize ws{};
    // A pipe or file has no window size, and some terminals report zero rows; both are taken as 25
    // rows of 80 columns.
    if (::ioctl(fileno(stream), TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) {
        ws.ws_row = 25;
        ws.ws_col = 80;
    }
    return ws;
}

// Non-canonical, unechoed terminal input for a key wait; the previous mode comes back at the end
// (and from the stop handler). Nested waits keep the outer mode.
class TRawInput {
public:
    TRawInput(int fd, bool terminal) {
        // In these cases FFd stays -1 and the destructor leaves the terminal alone.
        if (!terminal || gTermiosSaved || ::tcgetattr(fd, &FSaved) != 0) {
            return;
        }
        FFd = fd;
        // The old mode is published before the new one is set, so a signal at any point after the
        // change can undo it.
        gTermios = FSaved;
        gTermiosFd = fd;
        gTermiosSaved = 1;
        termios t = FSaved;
        // ISIG is left as it was, so Ctrl+C still arrives as a signal and not as a key.
        t.c_lflag &= ~(ICANON | ECHO);
        // A read returns as soon as one byte is there. The time limit of a key wait comes from
        // poll(), not from the terminal.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &t);
    }
    ~TRawInput() {
        if (FFd >= 0) {
            gTermiosSaved = 0;
            ::tcsetattr(FFd, TCSANOW, &FSaved);
        }
    }
    // A copy would restore the mode a second time, perhaps in the middle of another wait.
    TRawInput(const TRawInput&) = delete;
    TRawInput& operator=(const TRawInput&) = delete;

private:
    int FFd = -1;
    termios FSaved{};
};

} // namespace

TConsoleStreams TConsoleStreams::Standard() {
    TConsoleStreams s;
    s.OutTerminal = ::isatty(STDOUT_FILENO) == 1;
    s.ErrTerminal = ::isatty(STDERR_FILENO) == 1;
    s.InTerminal = ::isatty(STDIN_FILENO) == 1;
    s.HandleSignals = true;
    return s;
}

TConsole::TConsole(const TConsoleStreams& streams)
    : FhStdOut(streams.Out), FhStdErr(streams.Err), FhStdIn(streams.InFd), FOutTerminal(streams.OutTerminal),
      FErrTerminal(streams.ErrTerminal), FInTerminal(streams.InTerminal),
      FHandleSignals(streams.HandleSignals), FRedirected(!streams.OutTerminal),
      FStartFromConsole(streams.OutTerminal && streams.InTerminal) {
    if (FHandleSignals) {
        // Cleared before the handler goes in, so a signal that comes right afterwards is not lost.
        gBreak = 0;
        InstallStopHandler();
    }
    // Comes after the handler is installed, so that a signal finds a way to show the cursor again.
    HideCursor();
}

TConsole::~TConsole() {
    if (FColourWritten) {
        Control("\x1b[39m");
    }
    // Has to precede the removal of the handler, or a signal in between would leave the cursor
    // hidden.
    ShowCursor();
    if (FHandleSignals) {
        RemoveStopHandler();
        gCursorFd = -1;
    }
}

// The flag stays up once set, until a console that handles signals is constructed.
bool TConsole::UserBreak() {
    return gBreak != 0;
}

void TConsole::SetUserBreak() {
    gBreak = 1;
}

void TConsole::SetUseColor(bool value) {
    FUseColor = value;
    if (!value && FColourWritten) {
        Control("\x1b[39m");
    }
}

// Asked anew at each call, so a window resized during the run is taken into account.
int TConsole::ScreenWidth() const {
    return WindowSize(FhStdOut).ws_col;
}

int TConsole::ScreenHeight() const {
    return WindowSize(FhStdOut).ws_row;
}

// The title is kept even when output is redirected; only the sequence is left out then.
void TConsole::SetTitle(const QString& title) {
    FTitle = title.left(1024);
    if (FOutTerminal) {
        Control(QByteArray("\x1b]0;" + FTitle.toUtf8() + "\x07").constData());
    }
}

void TConsole::Control(const char* sequence) {
    if (FOutTerminal) {
        std::fputs(sequence, FhStdOut);
        std::fflush(FhStdOut);
    }
}

void TConsole::HideCursor() {
    if (FCursorHidden) {
        return;
    }
    // Noted even without a terminal, so that hide and show stay paired and repeated calls do
    // nothing.
    FCursorHidden = true;
    if (FOutTerminal) {
        if (FHandleSignals) {
            gCursorFd = fileno(FhStdOut);
            gCursorHidden = 1;
        }
        Control(kHideCursor);
    }
}

void TConsole::ShowCursor() {
    if (!FCursorHidden) {
        return;
    }
    FCursorHidden = false;
    if (FOutTerminal) {
        if (FHandleSignals) {
            gCursorHidden = 0;
        }
        Control(kShowCursor);
    }
}

// FCurY counts line ends and is not a screen row; SetCursorTo uses only differences of it. Escape
// sequences must not pass through here, as each character counts as one column.
void TConsole::Track(const QString& text) {
    for (QChar c : text) {
        if (c == u'\n') {
            ++FCurY;
            FCurX = 0;
        } else if (c == u'\r') {
            FCurX = 0;
        } else {
            ++FCurX;
        }
    }
}

void TConsole::GetCursorPos(int& x, int& y) const {
    x = FCurX;
    y = FCurY;
}

// There is a single saved position, shared by PressAnyKey and TProgressBar. Saving again while a
// bar is shown makes the bar redraw itself at the new place.
void TConsole::GetCursorPos() {
    GetCursorPos(FXCursor, FYCursor);
}

void TConsole::SetCursorTo(int x, int y) {
    // Ignores a target below the present line, one that has scrolled off the top of the window, or
    // one outside its width.
    if (FRedirected || x < 0 || y < 0 || y > FCurY || FCurY - y >= ScreenHeight() || x >= ScreenWidth()) {
        return;
    }
    QByteArray seq;
    if (FCurY > y) {
        seq += "\x1b[" + QByteArray::number(FCurY - y) + "A";
    }
    seq += "\r";
    if (x > 0) {
        seq += "\x1b[" + QByteArray::number(x) + "C";
    }
    Control(seq.constData());
    FCurX = x;
    FCurY = y;
}

void TConsole::SetCursorTo() {
    SetCursorTo(FXCursor, FYCursor);
}

void TConsole::Cls() {
    if (FOutTerminal) {
        Control("\x1b[H\x1b[2J\x1b[3J\x1b[H");
        // FCurY goes on counting, so only positions saved after the clearing may be returned to.
        FCurX = 0;
    }
}

// Changes nothing and answers false for either value.
bool TConsole::SetFullScreen(bool) {
    return false;
}

void TConsole::Emit(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void TConsole::WriteColor(const QString& text, int colour, bool newline) {
    QByteArray bytes;
    // Both are needed: the user's wish for colour and a terminal that can show it.
    const bool coloured = FUseColor && FOutTerminal;
    if (coloured) {
        bytes += ColourSequence(colour);
        FColourWritten = true;
    }
    bytes += EncodeRawName(text); // a file name shows as the bytes it has
    if (coloured) {
        bytes += "\x1b[39m";
    }
    if (newline) {
        bytes += '\n';
    }
    Emit(FhStdOut, bytes);
    // Tracks the text alone, without the colour sequences, which take up no column.
    Track(newline ? text + u'\n' : text);
}

void TConsole::WritelnError(const QString& text, int colour) {
    QByteArray bytes;
    const bool coloured = FUseColor && FErrTerminal;
    if (coloured) {
        bytes += ColourSequence(colour);
    }
    bytes += EncodeRawName(text);
    if (coloured) {
        bytes += "\x1b[39m";
    }
    bytes += '\n';
    // Pushes out pending normal output first, so that the two streams appear in the order they
    // were written.
    std::fflush(FhStdOut);
    Emit(FhStdErr, bytes);
    if (FErrTerminal && FOutTerminal) {
        Track(text + u'\n'); // the same screen
    }
}

// Blocks until the sound ends, at most about ten seconds.
void TConsole::Sound(TWavType value) {
    if (!FUseSound) {
        return;
    }
    const QString resource = BuiltInSoundPath(QLatin1String(kWavNames[int(value)]));
    if (resource.isEmpty() || !QFile::exists(resource)) {
        return; // a missing sound is silent
    }
    static const bool hasOutput = HasAudioOutput(); // the console asks once a run
    if (!hasOutput) {
        return; // so is a machine without audio output
    }
    const std::unique_ptr<TSoundPlayer> player = NewSoundPlayer();
    if (!player) {
        return;
    }
    QEventLoop loop;
    bool ended = false; // a sound that fails at once ends before the loop runs
    player->OnEnd = [&] {
        ended = true;
        loop.quit();
    };
    // Ends the wait if the player does not report an end. With the loop as its context, the timer
    // cannot fire after the loop is gone.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    player->Play(resource, 1);
    // A quit() before exec() has no effect, so without this test a sound that had already ended
    // would hold the program until the timer fires.
    if (!ended) {
        loop.exec();
    }
}

void TConsole::Beep(uint16_t, uint16_t) {
    if (FOutTerminal) {
        Control("\a");
    }
}

// Returns one line without its line end, and throws EOSError on a stop request, a read error or
// the end of input.
QString TConsole::ReadLine() {
    std::fflush(FhStdOut);
    if (FhStdIn < 0) {
        throw EOSError(QStringLiteral("The handle is invalid"));
    }
    QByteArray line;
    for (;;) {
        if (UserBreak()) {
            throw EOSError(QStringLiteral("The input has ended"));
        }
        char c = 0;
        // One byte at a time, so nothing behind the line end is taken from a later ReadLine or key
        // wait.
        const ssize_t n = ::read(FhStdIn, &c, 1);
        if (n < 0 && errno == EINTR) {
            // A stop signal interrupts the read, and the next round sees the flag and throws.
            continue;
        }
        if (n < 0) {
            throw EOSError(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0) {
            // A last line without a line end still counts as an answer; the end of input is raised
            // only when nothing was read.
            if (line.isEmpty()) {
                throw EOSError(QStringLiteral("The input has ended"));
            }
            break;
        }
        if (c == '\n') {
            break;
        }
        // Dropped wherever it stands, so "yes" followed by CR and LF reads as "yes".
        if (c != '\r') {
            line += c;
        }
        // No one types an answer this long: an input without line ends (a device, a binary file)
        // counts as ended rather than being read for ever.
        if (line.size() > kMaxAnswerLine) {
            throw EOSError(QStringLiteral("The input line is too long"));
        }
    }
    if (FInTerminal) {
        Track(QString::fromLocal8Bit(line) + u'\n'); // the terminal echoed the answer and its line end
    }
    return QString::fromLocal8Bit(line);
}

// True when the key came, false on a stop request or when the time is up; it throws when the input
// fails or ends. A keyCode of 0 accepts any key and a timeDelay of 0 waits without limit.
bool TConsole::KeyPressed(uint16_t keyCode, uint32_t timeDelay) {
    if (UserBreak()) {
        return false; // the user asked to stop: nobody waits for a key any more
    }
    if (FhStdIn < 0) {
        throw EOSError(QStringLiteral("The handle is invalid"));
    }
    const TRawInput raw(FhStdIn, FInTerminal);
    using namespace std::chrono;
    const auto start = steady_clock::now();
    for (;;) {
        if (UserBreak()) {
            return false;
        }
        int timeout = -1;
        if (timeDelay != 0) {
            const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
            if (elapsed > timeDelay) {
                return false;
            }
            // The extra millisecond makes poll() end past the limit, where the test above holds.
            // With a delay of 500 and 200 elapsed it waits 301, and 501 is greater than 500.
            timeout = int(timeDelay - elapsed) + 1;
        }
        pollfd p{FhStdIn, POLLIN, 0};
        const int r = ::poll(&p, 1, timeout);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EOSError(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (r == 0) {
            // The time limit is judged at the top of the loop, not here.
            continue;
        }
        // Takes several bytes at once, since a key such as an arrow sends a whole sequence. Bytes
        // that do not match, and those behind a match, are discarded.
        unsigned char buf[64];
        const ssize_t n = ::read(FhStdIn, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // poll() also reports a closed input as ready; the read then gives 0, and without this
        // exit the loop would spin.
        if (n <= 0) {
            throw EOSError(n == 0 ? QStringLiteral("The input has ended")
                                  : QString::fromLocal8Bit(std::strerror(errno)));
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (keyCode == 0 || KeyCodeOf(buf[i]) == keyCode) {
                return true;
            }
        }
    }
}

void TConsole::WaitForKeyPressed(uint16_t keyCode, uint32_t timeDelay, const QString& textMessage) {
    // The terminal stops echoing before the prompt shows, so a quick key leaves no trace.
    const TRawInput raw(FhStdIn, FInTerminal);
    WriteColor(textMessage, clDefault, false);
    // The result is dropped, so a caller that must tell a key from a timeout or a stop has to use
    // KeyPressed itself.
    KeyPressed(keyCode, timeDelay);
}

void TConsole::WaitForKeyPressed(uint16_t keyCode, const QString& textMessage) {
    WaitForKeyPressed(keyCode, 0, textMessage);
}

void TConsole::WaitAnyKeyPressed(const QString& textMessage) {
    WaitForKeyPressed(0, 0, textMessage);
}

void TConsole::WaitAnyKeyPressed(uint32_t timeDelay, const QString& textMessage) {
    WaitForKeyPressed(0, timeDelay, textMessage);
}

void TConsole::PressAnyKey() {
    static const QString prompt = QStringLiteral("Press any key to continue ...");
    GetCursorPos();
    WaitAnyKeyPressed(prompt);
    if (FOutTerminal) {
        // The prompt has no line end, so going back to its line start stays exact.
        const QByteArray wipe = "\r" + QByteArray(prompt.size(), ' ') + "\r";
        // Goes past Track(), which is why FCurX is set separately afterwards.
        Control(wipe.constData());
    }
    FCurX = FXCursor;
}

// Saves the present position as the place of the bar and draws it at once with no step done.
TProgressBar::TProgressBar(TConsole& console, int maxValue, QChar charOn, QChar charOff, const QString& text)
    : FConsole(console), FMaxValue(maxValue), FCharOn(charOn), FCharOff(charOff), FText(text) {
    FConsole.HideCursor();
    FConsole.GetCursorPos();
    Update(false);
}

TProgressBar::~TProgressBar() {
    if (FConsole.Redirected()) {
        return;
    }
    FConsole.SetCursorTo();
    // Blanks out the longest usual line: 9 characters for the frame and "100%", which leaves 40
    // for the cells. A change to the layout in Line() has to be matched here.
    FConsole.WriteColor(QString(FText.size() + 49, u' '), clDefault, false);
    FConsole.SetCursorTo();
}

QString TProgressBar::Line(const QString& text, int maxValue, int steps, QChar charOn, QChar charOff) {
    // Rounding to nearest with halves to even, the default floating-point rounding mode.
    int cells = Width;
    int percent = 100;
    if (maxValue > 0) {
        // The steps are capped at maxValue so that the count of empty cells does not fall below
        // zero. A maxValue of 0 or less skips the division and shows a full bar.
        cells = int(std::nearbyint(double(Width) / maxValue * std::min(steps, maxValue)));
        // With 8 steps in all, step 1 is 12.5 and shows 12%, while step 3 is 37.5 and shows 38%.
        percent = int(std::nearbyint(100.0 / maxValue * steps));
    }
    return u' ' + text + QStringLiteral(" [") + QString(cells, charOn) + QString(Width - cells, charOff) +
           QStringLiteral("] ") + QString::number(percent) + u'%';
}

void TProgressBar::Update(bool increment) {
    // Redirected output gets no bar at all, and the steps are not counted either.
    if (FConsole.Redirected()) {
        return;
    }
    FConsole.SetCursorTo();
    if (increment) {
        ++Fvalue;
    }
    // The line end leaves the cursor below the bar, and the next SetCursorTo() climbs back to it.
    FConsole.Writeln(Line(FText, FMaxValue, Fvalue, FCharOn, FCharOff));
}

} // namespace cmd
