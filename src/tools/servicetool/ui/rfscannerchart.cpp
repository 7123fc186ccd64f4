/*
 * Creates the scanner's chart from a module loaded at run time, or a placeholder widget if that
 * fails. NewScannerChart asks ChartModule for the factory function and passes it the scanner, the
 * paging and a table of function pointers, through which the module calls back into the program.
 * Callers get a TScannerChart either way and need not tell the two apart.
 */
#include "tools/servicetool/ui/rfscannerchart.h"

#include "common/programmodule.h"
#include "orva_modules.h"

#include <QImage>
#include <QLabel>
#include <QLibrary>
#include <QVBoxLayout>

namespace {

using TNewChart = TScannerChart* (*)(TRFScanner&, TScannerPaging&, const TScannerFigures&, QWidget*);

// The static is initialised once, so a failed load is remembered and not tried again while the
// program runs. Destroying the local QLibrary does not unload the module, so the resolved pointer
// stays valid.
TNewChart ChartModule() {
    static const TNewChart make = [] {
        QLibrary library;
        return LoadProgramModule(library, ORVA_CHARTS_MODULE_NAME, ORVA_CHARTS_MODULE_BUILT,
                                 {"OrvaNewScannerChart"})
                   ? reinterpret_cast<TNewChart>(library.resolve("OrvaNewScannerChart"))
                   : nullptr;
    }();
    return make;
}

// In place of the chart when its module is missing: the message, and nothing drawn or paged.
class TMissingScannerChart : public TScannerChart {
public:
    explicit TMissingScannerChart(QWidget* parent) : TScannerChart(parent) {
        setObjectName(QStringLiteral("ScannerGraph"));
        auto* layout = new QVBoxLayout(this);
        auto* message = new QLabel(QStringLiteral("The chart cannot be shown: its module (%1) was not "
                                                  "found or could not be loaded. The table shows the "
                                                  "measurements.")
                                       .arg(QStringLiteral(ORVA_CHARTS_MODULE_NAME)));
        message->setObjectName(QStringLiteral("ScannerGraphMissing"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        layout->addWidget(message);
    }

    void Rebuild() override {}
    // FBars is never filled, so callers see an empty list and must not index it by channel.
    const std::vector<TScannerBars>& Bars() const override { return FBars; }
    bool Refresh(bool) override { return false; }
    void SetBars(int, const std::function<int(int)>&) override {}
    void SetAxisTop(int) override {}
    void ApplyPaging() override {}
    void ApplyLook() override {}
    void ShowPanelAt(const QPoint&) override {}
    bool PanelVisible() const override { return false; }
    double AxisXMin() const override { return 0; }
    double AxisXMax() const override { return 0; }
    QString Title() const override { return FTitle; }
    // The title is kept though nothing draws it, so Title returns what was set.
    void SetTitle(const QString& title) override { FTitle = title; }
    void UpdateBars() override {}
    QImage GrabWithoutBackground() override { return grab().toImage(); }
    QWidget* Viewport() const override { return const_cast<TMissingScannerChart*>(this); }
    QPoint PositionOf(double, double) const override { return {}; }

private:
    std::vector<TScannerBars> FBars;
    QString FTitle;
};

} // namespace

TScannerChart* NewScannerChart(TRFScanner& scanner, TScannerPaging& paging, QWidget* parent) {
    const TNewChart make = ChartModule();
    if (!make)
        return new TMissingScannerChart(parent);
    // The table is a local passed by reference; the module has to copy what it needs after make
    // returns.
    TScannerFigures figures;
    figures.Bars = &ScannerBars;
    figures.ResetBars = &ScannerResetBars;
    figures.HintCaption = &ScannerHintCaption;
    figures.HintText = &ScannerHintText;
    figures.ThresholdAt = &ScannerThresholdAt;
    // A lambda without captures converts to a plain function pointer, which wraps the member call
    // for the module.
    figures.PagingKey = [](TScannerPaging& p, int key, bool shift) { p.Key(key, shift); };
    return make(scanner, paging, figures, parent);
}

bool ScannerChartModuleLoaded() {
    // Asking is enough to trigger the load if no chart has been made yet.
    return ChartModule() != nullptr;
}
