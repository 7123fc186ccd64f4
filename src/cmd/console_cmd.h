#pragma once

#include "common/sound.h"

#include <QString>

#include <cstdint>
#include <cstdio>

namespace cmd {

// The event sounds are those of the environment.
using ::TWavType;

// Colours are 4-bit console foreground values (bit 0 blue, 1 green, 2 red, 3 bright); 255 is the
// console's default colour.
enum : int { clLightGreen = 10, clLightCyan = 11, clLightRed = 12, clYellow = 14, clDefault = 255 };

// Where a console writes and reads. The standard streams by default; tests pass files and say
// whether each stream behaves as a terminal.
struct TConsoleStreams {
    FILE* Out = stdout;
    FILE* Err = stderr;
    int InFd = 0;
    bool OutTerminal = false;
    bool ErrTerminal = false;
    bool InTerminal = false;
    bool HandleSignals = false; // install the stop-request handler (the real program only)

    static TConsoleStreams Standard();
};

// Everything the console tool shows goes through one console: coloured lines on standard output,
// error lines on standard error, title, cursor, key waits, sounds and the user's request to stop.
// Escape sequences are written only to a stream that is a terminal.
class TConsole {
public:
    explicit TConsole(const TConsoleStreams& streams = TConsoleStreams::Standard());
    ~TConsole();
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    // Standard output is not a terminal: nothing is positioned, no bar is drawn, no prompt waits.
    bool Redirected() const { return FRedirected; }
    // The program runs in a terminal session that a user can answer (both ends are terminals).
    bool StartFromConsole() const { return FStartFromConsole; }

    void SetUseColor(bool value);
    void SetUseSound(bool value) { FUseSound = value; }
    // Set by Ctrl+C, a closed terminal or a termination request; never cleared.
    static bool UserBreak();
    static void SetUserBreak();

    int ScreenWidth() const;
    int ScreenHeight() const;
    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);

    void HideCursor();
    void ShowCursor();
    // Positions count columns and lines written since the console was created, so a saved place
    // stays right when the terminal scrolls.
    void GetCursorPos(int& x, int& y) const;
    void GetCursorPos();
    void SetCursorTo(int x, int y);
    void SetCursorTo();

    void Cls();
    // A terminal cannot be switched to full screen by its program; false (not found), as on a
    // system without that mode.
    bool SetFullScreen(bool fullScreen);

    void WriteColor(const QString& text, int colour, bool newline);
    void WritelnColor(const QString& text, int colour = clDefault) { WriteColor(text, colour, true); }
    void Writeln(const QString& text = QString()) { WriteColor(text, clDefault, true); }
    void WritelnError(const QString& text, int colour);

    void Sound(TWavType value);
    void Beep(uint16_t frequency, uint16_t duration);

    // Waits for a key (virtual-key code, 0 = any key) at most timeDelay ms (0 = no limit). The
    // terminal is read in non-canonical mode through poll(); a stop request ends the wait.
    bool KeyPressed(uint16_t keyCode, uint32_t timeDelay);
    void WaitForKeyPressed(uint16_t keyCode, uint32_t timeDelay, const QString& textMessage);
    void WaitForKeyPressed(uint16_t keyCode, const QString& textMessage);
    void WaitAnyKeyPressed(const QString& textMessage);
    void WaitAnyKeyPressed(uint32_t timeDelay, const QString& textMessage);
    void PressAnyKey();
    // Reads one line from standard input (without its line end); the end of input or a stop request
    // is an EOSError, so a question is never asked again on an input that has ended.
    QString ReadLine();

private:
    void Emit(FILE* stream, const QByteArray& bytes);
    void Track(const QString& text);
    void Control(const char* sequence);

    FILE* FhStdOut;
    FILE* FhStdErr;
    int FhStdIn;
    bool FOutTerminal;
    bool FErrTerminal;
    bool FInTerminal;
    bool FHandleSignals;
    bool FRedirected;
    bool FStartFromConsole;
    int FXCursor = 0;
    int FYCursor = 0;
    int FCurX = 0; // column of the next character written
    int FCurY = 0; // count of line ends written
    bool FUseColor = false;
    bool FUseSound = false;
    bool FCursorHidden = false;
    bool FColourWritten = false;
    QString FTitle;
};

// One-line text progress bar of a memory step: " caption [====------] 33%", redrawn in place.
class TProgressBar {
public:
    static constexpr int Width = 40;

    TProgressBar(TConsole& console, int maxValue, QChar charOn, QChar charOff, const QString& text);
    ~TProgressBar();
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    void Update(bool increment);
    // The line for a given count of steps done.
    static QString Line(const QString& text, int maxValue, int steps, QChar charOn, QChar charOff);

private:
    TConsole& FConsole;
    int FMaxValue;
    int Fvalue = 0;
    QChar FCharOn;
    QChar FCharOff;
    QString FText;
};

} // namespace cmd
