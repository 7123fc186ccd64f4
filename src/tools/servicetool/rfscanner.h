#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

struct TRFScanner;

// The RF scanner's figures without a window: what the chart, the table and the floating panel show
// of the accumulated measurements, the clearing commands, and the chart's paging. Raw values are
// shown in dBm as raw - 130; a stored 0 (255 for the average) means no value yet.

// Raw value to dBm.
constexpr int ScannerDBm(int raw) {
    return raw - 130;
}

// The three stacked bars of a channel (minimum, value, maximum heights) and whether its value bar
// counts as at or above the threshold.
struct TScannerBars {
    int Min = 0;
    int Value = 0;
    int Max = 0;
    bool Above = false;
};
TScannerBars ScannerBars(const TRFScanner& s, int channel);
// The bars of a stopped measurement: no value, the stored minimum and maximum as shown.
TScannerBars ScannerResetBars(const TRFScanner& s, int channel);

// The chart title: "RF Band " + band + " [Channel " + first (+ " - " + last) + "]".
QString ScannerTitle(const TRFScanner& s, uint8_t band);

// The seven cells of a channel's table row; values that are none stay empty.
QStringList ScannerRow(const TRFScanner& s, int channel);
// The table's two heading rows.
QStringList ScannerHeader(int row);

// The floating panel of channel c: its caption and its text.
QString ScannerHintCaption(int channel);
QString ScannerHintText(const TRFScanner& s, int channel, bool running);

// Clear: every channel without values, the absolute maximum none. Clear MAX and Clear MIN drop only
// the maxima or the minima.
void ScannerClear(TRFScanner& s);
void ScannerClearMax(TRFScanner& s);
void ScannerClearMin(TRFScanner& s);

// The threshold a drag reaches at a value-axis position: rounded and kept within the axis.
int ScannerThresholdAt(double axisValue, int offsetRSSI);

// The chart shows P channels of the N of the range at a time, from the scroll position on.
struct TScannerPaging {
    int N = 1;
    int P = 1;
    int Position = 0;
    bool ZoomMax = false; // one channel a page
    bool ZoomMin = true;  // the whole range on one page

    int ScrollMax() const { return N - P > 0 ? N - P : 0; }
    bool ScrollVisible() const { return ScrollMax() > 0; }
    // Keeps the position inside the scroll range.
    void SetPosition(int position);
    void Fit();
    // False when nothing changed (already one channel a page, or already the whole range).
    bool ZoomIn();
    bool ZoomOut();
    bool ZoomInEnabled() const { return P > 1; }
    bool ZoomOutEnabled() const { return !ZoomMin; }
    // A double click on table row r shows that channel first where the scroll range allows.
    void ShowRow(int row);
    // A key on the chart: Page Up/Down by the large change (10), Home, End, arrows by one (five with
    // Shift).
    void Key(int qtKey, bool shift);
};
