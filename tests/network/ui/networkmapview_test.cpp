/*
 * Checks the network map from its pixels up to the commands that use it. The tests share the
 * global map MeshKRO: a MapModel call fills it, the drawing code and the view read it, and mouse,
 * key and find actions write flags, scale and picked node back into it, where the tests look for
 * them. Picture tests draw without a widget and compare images. View and dialog tests send Qt
 * events by hand to a live widget. A test loads its network before it draws or clicks, and resets
 * the map at its end because it outlives the test.
 */
#include "../mapmodelfixture.h"

#include "network/mapinteraction.h"
#include "network/networkmapdraw.h"
#include "network/ui/formfind.h"
#include "network/ui/networkmapview.h"
#include "state/project.h"
#include "testpaths.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

namespace {

// Map pictures at scale 1 are compared pixel by pixel with the PNGs in tests/data/networkmap. After
// a deliberate change of the drawing, run this test program with ORVA_UPDATE_GOLDENS=1 to write them
// anew, and look at each picture before committing it. The labels are drawn with DejaVu Sans loaded
// from its file, so fonts installed besides it (which may take over "Arial") change nothing.
const QString GoldenDir = QStringLiteral(ORVA_TEST_DATA_DIR "/networkmap");

// The function-local static registers the font once, on the first call, because QFontDatabase
// needs the application object, which does not exist yet during static initialisation. The result
// is an empty string if the file cannot be loaded or holds no family, so a caller has to test for
// that.
QString PinnedFontFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

// Name is both the stem of the PNG file and the label in failure messages. Build loads the network
// into MeshKRO and changes only the options its picture needs.
struct GoldenCase {
    const char* Name;
    std::function<void(TMapDrawOptions&)> Build;
};

// The ASSERT macros return from this function only, so after a missing or wrongly sized golden the
// caller's loop still goes on to its next case.
void ExpectGolden(const QString& name, const QImage& picture) {
    const QString file = GoldenDir + u'/' + name + QStringLiteral(".png");
    // Both pictures are brought to RGB32, whatever format the drawing or the PNG reader gave, so
    // that the loop below can read each row as QRgb values and a plain != compares them.
    const QImage actual = picture.convertToFormat(QImage::Format_RGB32);
    // Any value switches to writing, even an empty one or 0, because only the presence of the
    // variable is tested. Nothing is compared in this mode.
    if (qEnvironmentVariableIsSet("ORVA_UPDATE_GOLDENS")) {
        QDir().mkpath(GoldenDir);
        ASSERT_TRUE(actual.save(file)) << file.toStdString();
        return;
    }
    const QImage golden = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(golden.isNull()) << "missing golden " << file.toStdString();
    // The loops below index both pictures by the golden's width and height, so unequal sizes must
    // stop here or a row could be read past its end.
    ASSERT_EQ(golden.size(), actual.size()) << name.toStdString();
    int differing = 0;
    for (int y = 0; y < golden.height(); ++y) {
        const auto* g = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        for (int x = 0; x < golden.width(); ++x)
            differing += g[x] != a[x];
    }
    EXPECT_EQ(differing, 0) << name.toStdString() << ": pixels differ from the golden picture";
}

class NetworkMapPictureTest : public ::testing::Test {
protected:
    // MeshKRO is global, so without the reset a network, its flags and its selection would carry
    // over into the next test.
    void TearDown() override { MapModel::Reset(); }
};

TEST_F(NetworkMapPictureTest, FixtureNetworksMatchTheirGoldenPictures) {
    const GoldenCase cases[] = {
        {"coordinator_only", [](TMapDrawOptions&) { MapModel::CoordinatorOnly(); }},
        {"chain_239", [](TMapDrawOptions&) { MapModel::Chain(); }},
        {"star_mid",
         [](TMapDrawOptions& o) {
             MapModel::Star();
             o.ValueType = 3;
         }},
        {"nested_coordinator",
         [](TMapDrawOptions& o) {
             MapModel::Star();
             o.CoordinatorAddress = QStringLiteral("5");
             o.ValueType = 7; // OS version: fresh, earlier and never read
             MeshKRO.Nodes[2].Peripherals = OrvNetMap::TPeripherals{{0, {}}, {1, {}}};
             for (TMeshNode& n : MeshKRO.Nodes) {
                 n.OSVersion = 0x41;
                 n.OSBuild = 0x08C0;
                 // The remainder spreads the nodes over three states: address 3 gives 0, address 4
                 // gives 1 and address 5 gives 2.
                 n.StateOS = uint8_t(n.Address % 3);
             }
             MeshKRO.Nodes[4].StateAccessible = vsLast; // tested, no answer
         }},
        {"highlighted_route",
         [](TMapDrawOptions&) {
             MapModel::Tree();
             HighlightRoute(10);
         }},
        {"selection",
         [](TMapDrawOptions&) {
             MapModel::Tree();
             HighlightRoute(10);
             for (int a : {5, 6, 7})
                 MeshKRO.Nodes[uint8_t(a)].Flag2 = 1;
             MeshKRO.SelectionActive = true;
         }},
        {"frc_marks",
         [](TMapDrawOptions& o) {
             MapModel::Tree();
             o.SelectFRC = true;
             o.ValueType = 1;
             // Node n takes entry n - 1, so node 4 takes 128, and address 0 is given 0 without a
             // lookup. With twelve entries, the addresses in this model must not go above 12.
             const uint16_t temperatures[] = {25, 127, 129, 128, 0, 60, 200, 3, 90, 10, 0, 0};
             for (TMeshNode& n : MeshKRO.Nodes) {
                 n.FRCValueType = 3;
                 n.FRCValue = n.Address > 0 ? temperatures[n.Address - 1] : 0;
                 n.StateFRC = uint8_t(n.Address % 3);
                 n.FRCSelected = n.Address == 2 || n.Address == 5 || n.Address == 9;
             }
         }},
    };
    // Checked once before the loop: with an empty family the labels would come out in some other
    // font and the comparisons would say nothing about the drawing.
    ASSERT_FALSE(PinnedFontFamily().isEmpty()) << "DejaVuSans.ttf (fonts-dejavu-core) is missing";
    for (const GoldenCase& c : cases) {
        // Each case starts from fresh options, but the loop does not reset the map between cases.
        // That is why each Build loads its own network before it sets anything on the nodes.
        TMapDrawOptions options;
        options.FontFamily = PinnedFontFamily();
        c.Build(options);
        ExpectGolden(QLatin1String(c.Name), NetworkMapPicture(1.0, options));
    }
}

// A view draws only what it shows; tiles drawn apart must add up to the whole picture (anti-aliased
// edges cut by a tile may differ by a level or two, a device or line left out by far more).
TEST_F(NetworkMapPictureTest, TilesDrawnApartMakeTheWholePicture) {
    MapModel::Tree();
    HighlightRoute(9);
    TMapDrawOptions options;
    options.SelectFRC = true;
    for (double scale : {1.0, 2.5}) {
        const QImage whole = NetworkMapPicture(scale, options);
        QImage tiled(whole.size(), QImage::Format_RGB32);
        // Magenta marks what no tile painted: a gap between tiles then differs from the whole
        // picture by far more than the tolerance.
        tiled.fill(Qt::magenta);
        QPainter p(&tiled);
        // Tiles are 96 x 64 pixels. Those at the right and bottom may reach past the image, where
        // the painter cuts them off.
        for (int y = 0; y < whole.height(); y += 64) {
            for (int x = 0; x < whole.width(); x += 96) {
                p.save();
                const QRect tile(x, y, 96, 64);
                // The tile is passed in coordinates of the whole picture but painted from the
                // painter's origin, so the origin moves to the tile's corner first. Without save
                // and restore these moves would add up from tile to tile.
                p.translate(tile.topLeft());
                // Set after the translation, so the rectangle is relative to the tile: for the
                // tile at (192, 128) it covers x 192 to 287 and y 128 to 191 of the image. It
                // keeps a tile from painting over its neighbours and hiding their errors.
                p.setClipRect(QRect(QPoint(0, 0), tile.size()));
                DrawNetworkMap(p, tile, scale, options);
                p.restore();
            }
        }
        p.end();
        int differing = 0, largest = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y), b = tiled.pixel(x, y);
                // The difference of two pixels is that of their worst colour channel. For (10, 20,
                // 30) against (12, 20, 26) it is 4, which counts as differing; 3 would still pass.
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                differing += d > 3;
                largest = std::max(largest, d);
            }
        EXPECT_EQ(differing, 0) << scale << " largest difference " << largest;
    }
}

TEST_F(NetworkMapPictureTest, PicturesCapTheirScale) {
    MapModel::Chain(); // 90 x 12000 units
    TMapDrawOptions options;
    EXPECT_EQ(MapPictureScale(1.0), 1.0);
    // With the size noted above, scale 11 would ask for 990 x 132000 pixels, so the chain's height
    // is what makes a lower scale necessary.
    const double capped = MapPictureScale(11.0);
    EXPECT_LT(capped, 11.0);
    const QSize size = MapBitmapSize(capped);
    EXPECT_LE(size.height(), MapPictureMaxSide);
    // The product is taken in 64 bits, so it cannot overflow int before it is compared with the
    // limit.
    EXPECT_LE(qint64(size.width()) * size.height(), MapPictureMaxPixels);
}

// The view under the mouse, the wheel and the keys.
class NetworkMapViewTest : public ::testing::Test {
protected:
    // The project and the map come before the first Redraw, which draws from them. The signals are
    // connected last, so nothing emitted while the view is being shown can change Focused or Menu.
    void SetUp() override {
        Project = CreateCurrentProject();
        MapModel::Tree();
        View.resize(400, 300);
        View.show();
        View.Redraw();
        QApplication::processEvents();
        QObject::connect(&View, &TNetworkMapView::focusNodeRow, [this](int a) { Focused = a; });
        QObject::connect(&View, &TNetworkMapView::nodeMenuRequested, [this](int a, QPoint) { Menu = a; });
    }
    // View is a member and is destroyed only after this has run, so its destructor must get by
    // without a project or a loaded map.
    void TearDown() override {
        MapModel::Reset();
        FreeCurrentProject();
    }
    // Goes from the node's cell to its circle in unscaled units, then by the scale to the bitmap,
    // then to the viewport. Ask again after zooming or scrolling, as an earlier point no longer
    // lies on the node.
    QPoint At(int address) const {
        return View.FromBitmap(GetNodeCircleRect(GetNodeCell(MeshKRO.Nodes[uint8_t(address)])).center() *
                               MeshKRO.Scale);
    }
    // Qt's buttons() holds what is still down after the event, so a release passes NoButton there
    // while button() names the one let go. sendEvent delivers at once, so expectations may follow
    // directly.
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent e(type, pos, View.viewport()->mapToGlobal(pos), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, modifiers);
        QApplication::sendEvent(View.viewport(), &e);
    }
    void Click(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, modifiers);
    }
    // Keeps Qt's real order of press, release, double click, release. The single-click handling
    // therefore runs first, and a test sees the effect of both.
    void DoubleClick(QPoint pos) {
        Click(pos);
        Mouse(QEvent::MouseButtonDblClick, pos);
        Mouse(QEvent::MouseButtonRelease, pos);
    }
    // Takes a pointer to the flag member, so one helper serves Flag1 (route) and Flag2
    // (selection). The addresses come in the order of the node container, which the expected lists
    // rely on.
    static QList<int> Flagged(uint8_t TMeshNode::*flag) {
        QList<int> list;
        for (const TMeshNode& n : std::as_const(MeshKRO.Nodes))
            if (n.*flag)
                list << n.Address;
        return list;
    }

    TProject* Project = nullptr;
    // Constructed together with the fixture, before SetUp has created a project.
    TNetworkMapView View;
    int Focused = -1;
    // Starts at -2 because -1 is a real answer: the signal carries it for the selection menu. So
    // -2 means that no menu was requested.
    int Menu = -2;
};

TEST_F(NetworkMapViewTest, ClickFillsThePanelAndDoubleClickShowsTheRoute) {
    Click(At(6));
    EXPECT_TRUE(MeshKRO.PickedValid);
    EXPECT_TRUE(View.HintCaption().contains("Node 6"));
    EXPECT_FALSE(View.HintVisible());

    DoubleClick(At(9));
    EXPECT_TRUE(View.HintVisible());
    EXPECT_TRUE(MeshKRO.Highlighted);
    // The route runs from the coordinator 0 through nodes 1 and 5 to node 9, with both ends
    // flagged.
    EXPECT_EQ(Flagged(&TMeshNode::Flag1), QList<int>({0, 1, 5, 9}));
    EXPECT_EQ(Focused, 9);

    // A click on a node off the route leaves the panel as it was.
    Click(At(3));
    EXPECT_TRUE(View.HintCaption().contains("Node 9"));

    // A spot on the map with no node under it, used in several tests as empty space.
    DoubleClick(View.FromBitmap(QPoint(5, 240)));
    EXPECT_FALSE(MeshKRO.Highlighted);
    EXPECT_FALSE(View.HintVisible());
    EXPECT_TRUE(Flagged(&TMeshNode::Flag1).isEmpty());
}

TEST_F(NetworkMapViewTest, ShiftBandSelectsAndCtrlClickDeselects) {
    View.SetDrawOptions([] {
        TMapDrawOptions o;
        o.SelectFRC = true;
        return o;
    }());
    // The band starts 25 pixels up and left of node 5's centre and ends 25 pixels down and right
    // of node 7's, so the circles themselves lie within it and not just their centres.
    const QPoint start = At(5) - QPoint(25, 25), end = At(7) + QPoint(25, 25);
    Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::ShiftModifier);
    Mouse(QEvent::MouseMove, end, Qt::LeftButton, Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(MeshKRO.SelectionActive);
    EXPECT_EQ(Flagged(&TMeshNode::Flag2), QList<int>({5, 6, 7}));

    Click(At(6), Qt::ControlModifier);
    EXPECT_EQ(Flagged(&TMeshNode::Flag2), QList<int>({5, 7}));

    // A small Shift band does nothing; a double click on empty space ends the selection.
    Click(At(1), Qt::ShiftModifier);
    EXPECT_EQ(Flagged(&TMeshNode::Flag2), QList<int>({5, 7}));
    DoubleClick(View.FromBitmap(QPoint(5, 240)));
    EXPECT_FALSE(MeshKRO.SelectionActive);
    EXPECT_TRUE(Flagged(&TMeshNode::Flag2).isEmpty());
}

TEST_F(NetworkMapViewTest, CheckBoxTicksWithoutDraggingAndIgnoresDoubleClicks) {
    TMapDrawOptions o;
    o.SelectFRC = true;
    View.SetDrawOptions(o);
    const QRect circle = GetNodeCircleRect(GetNodeCell(MeshKRO.Nodes[6]));
    // The box sits just outside the circle's top left corner. Unlike At(), this point is not
    // multiplied by MeshKRO.Scale, so it is right only at scale 1.
    const QPoint box = View.FromBitmap(circle.topLeft() + QPoint(-3, 3));
    Mouse(QEvent::MouseButtonPress, box);
    EXPECT_TRUE(MeshKRO.PickedCheckBox);
    // Qt::SizeAllCursor is how these tests recognise a drag, so its absence shows that the press
    // went to the box.
    EXPECT_NE(View.viewport()->cursor().shape(), Qt::SizeAllCursor);
    Mouse(QEvent::MouseButtonRelease, box);
    EXPECT_TRUE(MeshKRO.Nodes[6].FRCSelected);
    EXPECT_TRUE(MeshKRO.Selected.contains(6));

    // The press and release above were the first click of the pair, so only the second half of the
    // double click is sent here.
    Mouse(QEvent::MouseButtonDblClick, box);
    Mouse(QEvent::MouseButtonRelease, box);
    EXPECT_FALSE(MeshKRO.Highlighted);
    EXPECT_FALSE(MeshKRO.Nodes[6].FRCSelected); // the second click ticked it off again

    // Without Selective FRC there is no box to press: the press drags.
    View.SetDrawOptions(TMapDrawOptions());
    Mouse(QEvent::MouseButtonPress, box);
    EXPECT_FALSE(MeshKRO.PickedCheckBox);
    EXPECT_EQ(View.viewport()->cursor().shape(), Qt::SizeAllCursor);
    Mouse(QEvent::MouseButtonRelease, box);
    EXPECT_FALSE(MeshKRO.Nodes[6].FRCSelected);
}

TEST_F(NetworkMapViewTest, RightClickOpensTheNodeMenuOrTheSelectionMenu) {
    // The menu is requested on the press, so no release is sent.
    Mouse(QEvent::MouseButtonPress, At(4), Qt::RightButton);
    EXPECT_EQ(Menu, 4);
    EXPECT_EQ(MeshKRO.NodeAddress, 4);
    Menu = -2;
    Mouse(QEvent::MouseButtonPress, View.FromBitmap(QPoint(5, 240)), Qt::RightButton);
    EXPECT_EQ(Menu, -2); // empty space without Selective FRC
    TMapDrawOptions o;
    o.SelectFRC = true;
    View.SetDrawOptions(o);
    Mouse(QEvent::MouseButtonPress, View.FromBitmap(QPoint(5, 240)), Qt::RightButton);
    EXPECT_EQ(Menu, -1);
    // A busy device thread refuses the node menu.
    Menu = -2;
    // The hooks are given by position, with null for one that is not set. The second says whether
    // the device is free, and false refuses the node menu.
    View.SetHooks({nullptr, [] { return false; }, nullptr, nullptr});
    Mouse(QEvent::MouseButtonPress, At(4), Qt::RightButton);
    EXPECT_EQ(Menu, -2);
    // In context-help mode the map shows the help cursor.
    View.SetHooks({nullptr, nullptr, nullptr, [] { return true; }});
    // The cursor is chosen when the mouse enters, so an enter event has to be sent by hand, and to
    // the view itself rather than its viewport.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&View, &enter);
    EXPECT_EQ(View.viewport()->cursor().shape(), Qt::WhatsThisCursor);
    // Without input (service tool mode, USB without a kit) no press is handled.
    View.SetHooks({[] { return false; }, nullptr, nullptr, nullptr});
    Mouse(QEvent::MouseButtonPress, At(4), Qt::RightButton);
    EXPECT_EQ(Menu, -2);
    Mouse(QEvent::MouseButtonPress, At(6));
    EXPECT_NE(View.viewport()->cursor().shape(), Qt::SizeAllCursor);
}

TEST_F(NetworkMapViewTest, WheelZoomsUpToTheLimitsAndMiddleButtonFits) {
    bool canIn = true, canOut = true;
    QObject::connect(&View, &TNetworkMapView::zoomStateChanged, [&](bool in, bool out) {
        canIn = in;
        canOut = out;
    });
    // Half a step below the upper limit of 11, so that a single wheel notch (120 in Qt's units)
    // must stop exactly there.
    MeshKRO.Scale = 10.5;
    QWheelEvent up(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View.viewport(), &up);
    EXPECT_EQ(MeshKRO.Scale, 11.0);
    EXPECT_FALSE(canIn);
    View.ZoomOut();
    // Zooming in was refused at the limit, so one step down has to report it as possible again.
    EXPECT_TRUE(canIn);
    Mouse(QEvent::MouseButtonPress, QPoint(50, 50), Qt::MiddleButton);
    Mouse(QEvent::MouseButtonRelease, QPoint(50, 50), Qt::MiddleButton);
    EXPECT_DOUBLE_EQ(MeshKRO.Scale, MapFitScale(View.viewport()->size()));
    // The fitted scale lies between the two limits, so both directions must be open.
    EXPECT_TRUE(canIn && canOut);
}

TEST_F(NetworkMapViewTest, ArrowKeysScrollOnRelease) {
    // Enlarges the map well beyond the 400 pixel wide view, as the scroll bar needs room for the
    // step expected below.
    MeshKRO.Scale = 4;
    View.Redraw();
    const int before = View.horizontalScrollBar()->value();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&View, &press);
    EXPECT_EQ(View.horizontalScrollBar()->value(), before);
    // Only the release carries Shift, so the 160 pixels expected are the step for the modifiers
    // held at that moment, not at the press.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(&View, &release);
    EXPECT_EQ(View.horizontalScrollBar()->value(), before + 160);
}

// The Find Node dialog.
class FormFindTest : public ::testing::Test {
protected:
    void SetUp() override { Project = CreateCurrentProject(); }
    void TearDown() override { FreeCurrentProject(); }
    // Sends a press without a release. A line edit inserts the event's text, so characters can go
    // with key code 0, while keys such as Return need their code.
    static void Type(QWidget* w, int key, const QString& text = QString()) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
    }
    static void TypeText(QWidget* w, const QString& text) {
        for (QChar c : text)
            Type(w, 0, QString(c));
    }
    TProject* Project = nullptr;
};

TEST_F(FormFindTest, EachModeLimitsItsText) {
    TFormFind dialog;
    dialog.show();
    // The x is dropped, which leaves 70000, and that is cut to the largest 16-bit value, 65535.
    // The cursor must then stand behind the fifth digit, ready for more typing.
    TypeText(dialog.EditFind, "7x0000");
    EXPECT_EQ(dialog.EditFind->text(), "65535");
    EXPECT_EQ(dialog.EditFind->cursorPosition(), 5);

    dialog.RadioVRN->click();
    // Changing the mode empties the field, so a text allowed in one mode cannot remain where
    // another limit holds. The choice goes into the project at once and marks it as modified.
    EXPECT_TRUE(dialog.EditFind->text().isEmpty());
    EXPECT_EQ(Project->ORVNETMap.Find, 1);
    EXPECT_TRUE(Project->FModifi);
    TypeText(dialog.EditFind, "240");
    EXPECT_EQ(dialog.EditFind->text(), "239");
    EXPECT_EQ(dialog.EditFind->cursorPosition(), 3);

    dialog.RadioID->click();
    // Letters turn to upper case and g is refused as no hex digit. The 9 would be valid, but the
    // eight places are already taken.
    TypeText(dialog.EditFind, "ab12cdefg9");
    EXPECT_EQ(dialog.EditFind->text(), "AB12CDEF");
    Type(dialog.EditFind, Qt::Key_Backspace);
    EXPECT_EQ(dialog.EditFind->text(), "AB12CDE");

    // The mode is preselected the next time.
    TFormFind again;
    again.show();
    EXPECT_TRUE(again.RadioID->isChecked());
    EXPECT_EQ(again.EditFind->maxLength(), 8);
}

TEST_F(FormFindTest, EnterNeedsATextAndEscCancels) {
    TFormFind dialog;
    dialog.show();
    EXPECT_FALSE(dialog.ButtonOK->isEnabled());
    // Return in an empty field must not close the dialog, just as the OK button is disabled then.
    Type(dialog.EditFind, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    TypeText(dialog.EditFind, "5");
    EXPECT_TRUE(dialog.ButtonOK->isEnabled());
    Type(dialog.EditFind, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    TFormFind other;
    other.show();
    TypeText(other.EditFind, "5");
    Type(other.EditFind, Qt::Key_Escape);
    EXPECT_EQ(other.result(), QDialog::Rejected);
}

TEST_F(FormFindTest, FindCommandShowsTheNodeOrSaysItIsMissing) {
    MapModel::Tree();
    TNetworkMapView view;
    view.resize(300, 200);
    TMessageRecorder messages;
    // Must be called before FindNodeCommand, which blocks in the modal dialog. The timer then
    // fires in the dialog's own event loop, fills the field and presses OK. The text is captured
    // by value because this lambda has returned by then.
    const auto answer = [](const QString& text) {
        QTimer::singleShot(0, [text] {
            auto* dialog = qobject_cast<TFormFind*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // setText does not go through the key handling, so the limits on typed text are not
            // exercised here.
            dialog->EditFind->setText(text);
            dialog->ButtonOK->click();
        });
    };
    answer("8");
    EXPECT_EQ(FindNodeCommand(nullptr, view), 8);
    EXPECT_TRUE(MeshKRO.Highlighted);
    EXPECT_EQ(MeshKRO.HighlightNode.Address, 8);
    EXPECT_TRUE(messages.Messages.empty());

    answer("99");
    EXPECT_EQ(FindNodeCommand(nullptr, view), -1);
    // An ASSERT, because the next line reads the first message and must not do so on an empty
    // list.
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_EQ(messages.Messages[0].Text, "Requested node not found.");
    // A failed search leaves the earlier find in place: node 8 is still the highlighted one.
    EXPECT_EQ(MeshKRO.HighlightNode.Address, 8);
    // This fixture's TearDown frees only the project, so the map loaded here is reset by the test.
    MapModel::Reset();
}

} // namespace

namespace {

// The map of a 239-node network as the user sees it, saved in build/screenshots (run under Xvfb
// with QT_QPA_PLATFORM=xcb to see real fonts and window decorations).
TEST(NetworkMapScreenshot, Network239WithARouteAndThePanel) {
    TProject* project = CreateCurrentProject();
    MapModel::Wide(239, 48);
    TNetworkMapView view;
    view.resize(900, 420);
    TMapDrawOptions options;
    options.SelectFRC = true;
    view.SetDrawOptions(options);
    view.show();
    // Fitting needs the viewport's real size, so it comes after show().
    view.Fit();
    QApplication::processEvents();
    view.ShowNode(200);
    view.SetHintVisible(true);
    const QString dir = QStringLiteral(ORVA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(view.grab().save(dir + "/network_map_239_fit.png"));
    MeshKRO.Scale = 1.5;
    // Setting the scale changes only the shared map. The redraw has to come before the scroll bar
    // is used, since its maximum depends on the new size and half of it brings the middle into
    // view.
    view.Redraw();
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    EXPECT_TRUE(view.grab().save(dir + "/network_map_239_zoomed.png"));
    EXPECT_TRUE(view.HintVisible());
    MapModel::Reset();
    FreeCurrentProject();
    (void)project;
}

} // namespace
