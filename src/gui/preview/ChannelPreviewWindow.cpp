/*
 * Draws the channels' strokes over a preview photograph and lets them be drawn and moved with the
 * mouse. ChannelPreviewCanvas holds a shared snapshot of the levels built from the session's
 * channels. Each change to the strokes marks the session modified, rebuilds that snapshot through
 * publish and calls the strokesChanged hook when it is set. In edit mode, a left press starts a
 * stroke, moves stretch it and a release hands it to finishStroke, while the two alignment clicks
 * shift strokes instead. Outside edit mode, a chosen cell is painted as one frame over the cached
 * background. ChannelPreviewWindow's combo stores channel keys and chooses the canvas's selected
 * channel.
 */
#include "preview/ChannelPreviewWindow.h"
#include "qt/QtText.h"

#include "preview/PreviewPainting.h"
#include "session/Session.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace vxo {

namespace {

// Qt gives the position as floating point. It is rounded to whole pixels.
ScreenPoint at(const QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    return {p.x(), p.y()};
}

// Channels that can carry strokes, in display order.
std::vector<RawChan*> strokeChannels(Session& session) {
    // The vector holds pointers into the session's channel table. stable_sort keeps the table
    // order among channels with the same displayOrder.
    std::vector<RawChan*> out;
    ChannelTable& t = session.channels();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].active && canCarryStrokes(t[i]))
            out.push_back(&t[i]);
    std::stable_sort(out.begin(), out.end(),
                     [](const RawChan* a, const RawChan* b) { return a->displayOrder < b->displayOrder; });
    return out;
}

} // namespace

// Strong focus lets Delete and Escape arrive. The opaque attribute holds because paintInto fills
// the whole widget. The empty levels let painting dereference m_levels before the first publish.
ChannelPreviewCanvas::ChannelPreviewCanvas(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
    setObjectName("ChannelPreviewCanvas");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(100, 100);
    m_levels = std::make_shared<const PreviewLevels>();
}

void ChannelPreviewCanvas::setSelected(GuidKey key) {
    m_selected = key;
    update();
}

// Both the levels and the background depend on the image, so both are rebuilt.
void ChannelPreviewCanvas::setImage(int image) {
    m_image = image;
    publish();
    backgroundChanged();
}

// Any stroke in progress and any alignment are dropped. Entering edit mode clears the cell so that
// the playback frame gives way to the edit view.
void ChannelPreviewCanvas::setEditMode(bool on) {
    m_edit = on;
    m_drawing.reset();
    m_align = Align::None;
    if (on)
        m_cell.reset();
    publish();
    if (on && isVisible())
        fitToView();
    update();
}

// An unchanged cell causes no repaint.
void ChannelPreviewCanvas::showCell(std::optional<std::uint32_t> cell) {
    if (cell == m_cell)
        return;
    m_cell = cell;
    update();
}

void ChannelPreviewCanvas::publish() {
    m_levels = buildPreviewLevels(m_session.channels(), m_image);
    update();
}

// An empty key list rebuilds everything. Otherwise only the given channels are replaced in a copy
// of the current levels.
void ChannelPreviewCanvas::republish(std::span<const GuidKey> keys) {
    if (keys.empty()) {
        publish();
        return;
    }
    m_levels = withPreviewChannels(*m_levels, m_session.channels(), keys);
    update();
}

void ChannelPreviewCanvas::backgroundChanged() {
    m_backgroundValid = false;
    update();
}

void ChannelPreviewCanvas::startAlignment() {
    m_align = Align::Tip;
    m_drawing.reset();
}

// The background is made at the widget's size and kept until a resize, an image change or
// backgroundChanged marks it stale. A negative image, or one at or beyond kMaxPreviewImages, gives
// an empty file name. The brightness is read as signed 16 bits, so a stored 65535 becomes -1.
const QImage& ChannelPreviewCanvas::background() {
    if (!m_backgroundValid) {
        const MyDocument& doc = m_session.document();
        const int image = m_image < 0 ? -1 : m_image;
        QString file;
        if (image >= 0 && static_cast<std::size_t>(image) < kMaxPreviewImages)
            file = QString::fromStdString(doc.BitMapForPreviewFileName[static_cast<std::size_t>(image)]);
        const int brightness = static_cast<std::int16_t>(doc.PreviewBrightness);
        m_background = previewBackground(file, size(), brightness);
        m_backgroundValid = true;
    }
    return m_background;
}

void ChannelPreviewCanvas::resizeEvent(QResizeEvent* e) {
    m_backgroundValid = false;
    QWidget::resizeEvent(e);
    // Asked after the resize is done, never from inside it.
    if (m_edit && isVisible())
        QTimer::singleShot(0, this, &ChannelPreviewCanvas::fitToView);
}

void ChannelPreviewCanvas::fitToView() {
    if (!m_edit || width() <= 0 || height() <= 0)
        return;
    // Strokes drawn for another size follow the view once it changed by more than 3 %.
    const MyDocument& doc = m_session.document();
    // The min makes a bottom-right corner lying left of or above the top-left corner give 0
    // instead of wrapping round. For example, BRX 1920 and TLX 0 give 1920, while BRX 10 and TLX
    // 20 give 0.
    const std::uint32_t sw =
        doc.MyPreviewScreenSizeBRX - std::min(doc.MyPreviewScreenSizeBRX, doc.MyPreviewScreenSizeTLX);
    const std::uint32_t sh =
        doc.MyPreviewScreenSizeBRY - std::min(doc.MyPreviewScreenSizeBRY, doc.MyPreviewScreenSizeTLY);
    const auto w = static_cast<std::uint32_t>(width()), h = static_cast<std::uint32_t>(height());
    if (needsRescale(sw, sh, w, h))
        m_session.prompts().message(kResolutionChanged);
    // When the strokes were fitted to the new size, the session is marked modified and the levels
    // are rebuilt.
    if (fitStrokesToView(m_session.document(), m_session.channels(), w, h)) {
        m_session.flags().modified = true;
        publish();
    }
}

// Shared by paintEvent and render, so the screen and the rendered image are painted the same way.
void ChannelPreviewCanvas::paintInto(QPainter& p) {
    p.fillRect(rect(), Qt::black);
    const QImage& bg = background();
    if (!m_edit && m_cell) {
        // Playback: the photograph and the strokes at the cell, made as one frame.
        if (m_frame.size() != size())
            m_frame = QImage(size(), QImage::Format_RGB32);
        // The background is copied byte for byte only when its size and format match the frame;
        // otherwise the frame starts black. m_frame is kept between paints and reallocated only on
        // a size change.
        if (!bg.isNull() && bg.size() == m_frame.size() && bg.format() == m_frame.format())
            std::memcpy(m_frame.bits(), bg.constBits(), static_cast<std::size_t>(bg.sizeInBytes()));
        else
            m_frame.fill(Qt::black);
        paintStrokesAtCell(m_frame, *m_levels, *m_cell);
        p.drawImage(0, 0, m_frame);
        return;
    }
    if (!bg.isNull())
        p.drawImage(0, 0, bg);
    if (m_edit) {
        paintEditStrokes(p, *m_levels, m_selected);
        if (m_drawing) {
            QPen pen(Qt::white);
            pen.setWidth(m_drawing->width);
            p.setPen(pen);
            p.drawLine(m_drawing->from.x, m_drawing->from.y, m_drawing->to.x, m_drawing->to.y);
        }
    }
}

void ChannelPreviewCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintInto(p);
}

// Gives the canvas's current picture as an image, painted off screen with the same code.
QImage ChannelPreviewCanvas::render() {
    QImage out(size(), QImage::Format_RGB32);
    QPainter p(&out);
    paintInto(p);
    return out;
}

// During alignment, the first click records the tip and the answer decides whether a second click
// is taken. The second click moves the strokes by the distance between the two clicks. For
// example, a tip at (100,50) and a target at (130,40) give dx 30 and dy -10.
void ChannelPreviewCanvas::mousePressEvent(QMouseEvent* e) {
    if (!m_edit || e->button() != Qt::LeftButton)
        return;
    UserPrompts& prompts = m_session.prompts();
    if (m_align == Align::Tip) {
        m_tip = at(e);
        m_align = prompts.askYesNo(kAlignTargetQuestion) == Answer::Yes ? Align::Target : Align::None;
        return;
    }
    if (m_align == Align::Target) {
        const ScreenPoint target = at(e);
        m_align = Align::None;
        if (moveStrokes(m_session.channels(), target.x - m_tip.x, target.y - m_tip.y)) {
            m_session.flags().modified = true;
            publish();
            if (strokesChanged)
                strokesChanged();
        }
        return;
    }
    // A new stroke starts as a single point with the current pen width, and only on a selected
    // channel that can carry strokes.
    const RawChan* c = m_session.channels().findByKey(m_selected);
    if (!c || !canCarryStrokes(*c))
        return;
    const ScreenPoint p = at(e);
    m_drawing = Stroke{p, p, m_pen};
    update();
}

// Mouse tracking sends moves without a button too. They are ignored unless a stroke is being
// drawn.
void ChannelPreviewCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!m_drawing)
        return;
    m_drawing->to = at(e);
    update();
}

void ChannelPreviewCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_drawing || e->button() != Qt::LeftButton)
        return;
    // The stroke is copied and m_drawing cleared before finishStroke, so the stroke being drawn
    // ends whether or not anything is added.
    Stroke s = *m_drawing;
    s.to = at(e);
    m_drawing.reset();
    finishStroke(s);
    update();
}

void ChannelPreviewCanvas::finishStroke(const Stroke& s) {
    bool changed = false;
    std::optional<std::pair<std::size_t, std::size_t>> range;
    bool single = m_mode == StrokeMode::Single;
    // single is checked again after askChannelRange, since it is handed to it. Without that hook,
    // a non-single mode adds nothing.
    if (!single && askChannelRange)
        range = askChannelRange(single);
    if (single) {
        if (RawChan* c = m_session.channels().findByKey(m_selected))
            changed = addStroke(*c, s, m_image);
    } else if (range) {
        const auto channels = strokeChannels(m_session);
        // The range is inclusive. For 2 to 5, the stroke is split into 4 pieces for stroke
        // channels 2, 3, 4 and 5 in display order, stopping at the end of that list. addStroke
        // comes first in the || so that it runs for every piece.
        const auto pieces = splitStroke(s, static_cast<std::uint32_t>(range->second - range->first + 1));
        for (std::size_t i = 0; i < pieces.size() && range->first + i < channels.size(); ++i)
            changed = addStroke(*channels[range->first + i], pieces[i], m_image) || changed;
    }
    if (changed) {
        m_session.flags().modified = true;
        publish();
        if (strokesChanged)
            strokesChanged();
    }
}

// Nothing is asked when the selected channel has no preview points. The second answer is passed on
// as removeStrokes' flag.
void ChannelPreviewCanvas::deleteStrokes() {
    RawChan* c = m_session.channels().findByKey(m_selected);
    if (!c || c->h_NumPreviewPoints == 0)
        return;
    UserPrompts& prompts = m_session.prompts();
    if (prompts.askYesNo(kDeletePreviewChannel) != Answer::Yes)
        return;
    removeStrokes(*c, prompts.askYesNo(kDeleteSingleOrAll) == Answer::Yes);
    m_session.flags().modified = true;
    publish();
    if (strokesChanged)
        strokesChanged();
}

// Delete acts only in edit mode, and Escape only cancels a stroke in progress. Every other key
// goes to QWidget.
void ChannelPreviewCanvas::keyPressEvent(QKeyEvent* e) {
    if (m_edit && e->key() == Qt::Key_Delete) {
        deleteStrokes();
        return;
    }
    if (e->key() == Qt::Key_Escape && m_drawing) {
        m_drawing.reset();
        update();
        return;
    }
    QWidget::keyPressEvent(e);
}

ChannelPreviewWindow::ChannelPreviewWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session) {
    setObjectName("ChannelPreviewWindow");
    setWindowTitle("VXO Channel Preview");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_channels = new QComboBox(this);
    m_channels->setObjectName("PreviewChannel");
    m_channels->setToolTip(qs("The channel new strokes go to"));
    m_canvas = new ChannelPreviewCanvas(session, this);
    layout->addWidget(m_channels);
    layout->addWidget(m_canvas, 1);
    // An empty combo (index -1) selects key 0.
    connect(m_channels, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_canvas->setSelected(i < 0 ? 0 : m_channels->itemData(i).toULongLong()); });
    resize(1000, 700);
}

void ChannelPreviewWindow::refreshChannels() {
    const GuidKey keep = m_canvas->selected();
    // Signals are blocked so that clearing and refilling the combo does not change the canvas's
    // selection on the way. The selection is therefore set by hand at the end.
    QSignalBlocker block(m_channels);
    m_channels->clear();
    int index = -1;
    for (const RawChan* c : strokeChannels(m_session)) {
        if (c->key == keep)
            index = m_channels->count();
        m_channels->addItem(QString::fromStdString(c->name), QVariant::fromValue<qulonglong>(c->key));
    }
    // The previous channel stays selected if it is still listed. Otherwise the first one is
    // chosen, or none (key 0) when the list is empty.
    if (index < 0 && m_channels->count() > 0)
        index = 0;
    m_channels->setCurrentIndex(index);
    m_canvas->setSelected(index < 0 ? 0 : m_channels->itemData(index).toULongLong());
}

} // namespace vxo
