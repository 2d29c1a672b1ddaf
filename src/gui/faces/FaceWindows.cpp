// The vocal sheet dialog, the animation window and the talking face.
#include "faces/FaceWindows.h"
#include "qt/QtText.h"

#include "faces/CmuDictionary.h"
#include "faces/Phonemes.h"
#include "faces/PronunciationDictionary.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vxo {

namespace {

// Marks both the highlighted vocal sheet row and the animation window's current word.
const QColor kHighlight(255, 230, 120);

} // namespace

// ---- Process Vocals ---------------------------------------------------------------------

ProcessVocals::ProcessVocals(Parts parts, QWidget* parent)
    : QDialog(parent), m_parts(std::move(parts)), m_engine(m_parts.engine), m_text(new QTableWidget(0, 2)),
      m_faces(new QTableWidget(static_cast<int>(kSheetFaces), 1)), m_where(new QListWidget),
      m_paste(new QPlainTextEdit), m_phonemes(new QListWidget), m_showPhonemes(new QCheckBox("Show Phonemes")) {
    setObjectName("ProcessVocals");
    setWindowTitle("Process Vocals");
    // The dialog is modeless and deletes itself on close, which is what lets FaceMenu's QPointer
    // go null.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    m_text->setObjectName("ProcessVocalsGridText");
    m_faces->setObjectName("ProcessVocalsGridFace");
    m_where->setObjectName("ProcessVocalsGridWhere");
    m_text->setHorizontalHeaderLabels({"time", "words"});
    m_text->horizontalHeader()->setStretchLastSection(true);
    m_text->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A right-click arrives as a context menu request and is used to highlight a row instead of
    // opening a menu.
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    m_faces->setHorizontalHeaderLabels({"Name"});
    m_faces->horizontalHeader()->setStretchLastSection(true);
    QStringList faceRows;
    for (std::size_t f = 1; f <= kSheetFaces; ++f)
        faceRows << QString("Face %1").arg(f);
    m_faces->setVerticalHeaderLabels(faceRows);
    m_faces->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_faces->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const std::string_view w : kPlacementNames)
        m_where->addItem(qs(w));
    m_where->setCurrentRow(1); // "Top"
    m_paste->setObjectName("PasteVocalsHere");
    m_paste->setPlaceholderText("Paste Vocals Here");

    auto* process = new QPushButton("Process Text");
    auto* stop = new QPushButton("Stop Processing Vocal Words");
    auto* saveButton = new QPushButton("Save");
    auto* del = new QPushButton("Delete");
    auto* done = new QPushButton("Done");
    connect(process, &QPushButton::clicked, this, &ProcessVocals::processText);
    connect(stop, &QPushButton::clicked, this, &ProcessVocals::stopProcessing);
    // Saving is ignored while words are being processed.
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (!m_processing)
            save();
    });
    connect(del, &QPushButton::clicked, this, &ProcessVocals::deleteHighlighted);
    connect(done, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_text, 3);
    auto* middle = new QVBoxLayout;
    middle->addWidget(m_faces, 3);
    middle->addWidget(new QLabel("Where"));
    middle->addWidget(m_where, 1);
    layout->addLayout(middle, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel("Paste Vocals Here"));
    right->addWidget(m_paste, 2);
    right->addWidget(process);
    right->addWidget(m_phonemes, 2);
    right->addWidget(stop);
    right->addWidget(m_showPhonemes);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(del);
    buttons->addWidget(done);
    right->addLayout(buttons);
    layout->addLayout(right, 2);
    resize(1100, 600);

    // The sheet is first loaded for face 1. If loading fails, m_sheet keeps its defaults, so the
    // name cells start empty.
    m_file = vocalSheetPath(m_parts.session.workingFolder(), m_parts.session.baseName());
    if (auto s = loadVocalSheet(m_file, 1))
        m_sheet = std::move(*s);
    for (std::size_t f = 0; f < kSheetFaces; ++f)
        m_faces->setItem(static_cast<int>(f), 0, new QTableWidgetItem(QString::fromStdString(m_sheet.names[f])));
    m_faces->selectRow(0);
    showRows();
    // Table rows count from 0 while sheet faces count from 1.
    connect(m_faces, &QTableWidget::cellClicked, this, [this](int row, int) { selectFace(row + 1); });
    // This is connected only after the name cells are filled, so the initial setItem calls do not
    // mark the sheet changed; later edits to a name cell go straight into the sheet.
    connect(m_faces, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        m_sheet.names[static_cast<std::size_t>(item->row())] = item->text().toStdString();
        m_changed = true;
    });
    connect(m_text, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0)
            setTimeOfRow(row);
    });
    connect(m_text, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const QModelIndex i = m_text->indexAt(p);
        if (i.isValid())
            highlightRow(i.row());
    });
    // The pending speech request is polled every 20 ms instead of being waited on. Once it is
    // done, polling stops and the result is converted with the dictionary, or with an empty one
    // when none exists, and passed on like any other word.
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (!m_pending || !m_pending->done())
            return;
        m_poll.stop();
        const SpokenWord spoken = m_pending->result();
        m_pending.reset();
        static PronunciationDictionary none;
        wordDone(fromEngine(spoken, m_parts.dictionary ? *m_parts.dictionary : none, true));
    });

    // An engine that fails to start leaves the dialog usable; its error is shown in the phoneme
    // list, and processText later refuses because the engine is not running.
    if (const auto started = m_engine.start(); !started)
        m_phonemes->addItem(QString("Speech engine: %1").arg(QString::fromStdString(started.error())));
}

// The poll timer stops before the engine, so no timeout can read a request from a stopped engine.
ProcessVocals::~ProcessVocals() {
    m_poll.stop();
    m_engine.stop();
}

// Reloads only the rows of the current face from the file, keeping the names already in memory. A
// missing sheet gives no rows. The highlight is cleared because its index belonged to the old
// rows.
void ProcessVocals::loadRows() {
    const auto s = loadVocalSheet(m_file, m_sheet.face);
    m_sheet.rows = s ? s->rows : std::vector<VocalRow>{};
    m_highlighted.reset();
}

// Rebuilds every cell from m_sheet.rows, then tints both columns of the highlighted row.
void ProcessVocals::showRows() {
    m_text->setRowCount(static_cast<int>(m_sheet.rows.size()));
    for (std::size_t i = 0; i < m_sheet.rows.size(); ++i) {
        const int r = static_cast<int>(i);
        m_text->setItem(r, 0, readOnly(QString::fromStdString(m_sheet.rows[i].time)));
        m_text->setItem(r, 1, readOnly(QString::fromStdString(m_sheet.rows[i].words)));
        if (m_highlighted == i)
            for (int c = 0; c < 2; ++c)
                m_text->item(r, c)->setBackground(kHighlight);
    }
}

// Ignored while processing. The current face is saved before switching so its edits are kept; the
// save result is not checked, so a failed save still switches faces.
void ProcessVocals::selectFace(int face) {
    if (m_processing || face < 1 || face > static_cast<int>(kSheetFaces))
        return;
    save();
    m_sheet.face = face;
    loadRows();
    m_faces->selectRow(face - 1);
    showRows();
}

// A placement counts only when the current item is also selected. The list row is cast straight to
// VocalPlacement, so the order of kPlacementNames must match the enum's order.
std::optional<VocalPlacement> ProcessVocals::placement() const {
    const int row = m_where->currentRow();
    if (row < 0 || !m_where->currentItem() || !m_where->currentItem()->isSelected())
        return std::nullopt;
    return static_cast<VocalPlacement>(row);
}

void ProcessVocals::highlightRow(int row) {
    if (m_processing || row < 0 || static_cast<std::size_t>(row) >= m_sheet.rows.size())
        return;
    m_highlighted = static_cast<std::size_t>(row);
    // With the Selection placement, the row's words are copied into the paste box so they can be
    // edited and processed again.
    if (placement() == VocalPlacement::Selection)
        m_paste->setPlainText(QString::fromStdString(m_sheet.rows[*m_highlighted].words));
    showRows();
}

// Clicking a time cell stamps that row with the current position cell, converted by the document's
// milliseconds per time unit. Without a positionCell callback the time is taken from cell 0.
void ProcessVocals::setTimeOfRow(int row) {
    if (m_processing || row < 0 || static_cast<std::size_t>(row) >= m_sheet.rows.size())
        return;
    const std::uint32_t cell = m_parts.positionCell ? m_parts.positionCell() : 0;
    m_sheet.rows[static_cast<std::size_t>(row)].time =
        vocalTimeText(cell, m_parts.session.document().milliSecPerTimeUnit());
    m_changed = true;
    showRows();
}

// Deletes the highlighted row only after the user confirms, then clears the highlight because the
// indices shift.
void ProcessVocals::deleteHighlighted() {
    if (m_processing || !m_highlighted || *m_highlighted >= m_sheet.rows.size())
        return;
    if (m_parts.session.prompts().askYesNo(kDeleteVocalRowQuestion) != Answer::Yes)
        return;
    m_sheet.rows.erase(m_sheet.rows.begin() + static_cast<std::ptrdiff_t>(*m_highlighted));
    m_highlighted.reset();
    m_changed = true;
    showRows();
}

// Writes both the sheet and the dictionary, and returns false if either fails. m_changed is
// cleared only when the sheet itself saved.
bool ProcessVocals::save() {
    bool ok = true;
    if (!saveVocalSheet(m_file, m_sheet)) {
        m_parts.session.prompts().message(kVocalsSaveFailed);
        ok = false;
    } else {
        m_changed = false;
    }
    if (m_parts.saveDictionary && !m_parts.saveDictionary())
        ok = false;
    return ok;
}

// processRefusal checks the engine, whether a dictionary exists, the face, the placement and the
// highlight. The pasted text is then split into words, and a writer is set up for the current rows
// before the first step runs.
void ProcessVocals::processText() {
    if (m_processing)
        return;
    const auto where = placement();
    const auto refusal = processRefusal(m_engine.running(), m_parts.dictionary != nullptr, m_sheet.face, where,
                                        m_highlighted);
    if (refusal) {
        m_parts.session.prompts().message(*refusal);
        return;
    }
    m_words = lyricWords(m_paste->toPlainText().toStdString());
    m_next = 0;
    m_stop = false;
    m_writer = std::make_unique<VocalRowWriter>(m_sheet.rows, *where, m_highlighted);
    m_processing = true;
    step();
}

// Stopping only sets a flag and cancels any pending engine request; the loop ends at its next
// step, which finishes the writer.
void ProcessVocals::stopProcessing() {
    if (!m_processing)
        return;
    m_stop = true;
    if (m_pending)
        m_pending->cancel();
}

// Handles one word per call. Words already in the dictionary, or that speakableWord rejects, are
// passed on at once with a Dictionary source and no phonemes. Otherwise the CMU lookup is tried,
// and failing that an asynchronous engine request is started and the poll timer resumes the loop.
void ProcessVocals::step() {
    if (!m_processing)
        return;
    if (m_stop || m_next >= m_words.size())
        return finishProcessing();
    const std::string& word = m_words[m_next].word;
    PronunciationDictionary& dictionary = *m_parts.dictionary;
    if (dictionary.find(word) || !speakableWord(word)) {
        WordPhonemes w;
        w.word = word;
        w.source = PhonemeSource::Dictionary;
        return wordDone(w);
    }
    m_phonemes->clear();
    m_phonemes->addItem(QString::fromStdString(word));
    const WordPhonemes fromCmu = lookupWord(word, dictionary, m_parts.cmu, nullptr, true);
    if (fromCmu.source == PhonemeSource::Cmu)
        return wordDone(fromCmu);
    m_pending = m_engine.request(word);
    m_poll.start();
}

// Phonemes are listed except for dictionary words that have none. A cancelled word is not written,
// but the cursor still advances. The next step is queued through the event loop: after 1000 ms for
// fresh Espeak or CMU lookups when Show Phonemes is ticked, so they can be read, and otherwise
// immediately.
void ProcessVocals::wordDone(const WordPhonemes& w) {
    if (w.source != PhonemeSource::Dictionary || !w.phonemes.empty())
        for (const int id : w.phonemes)
            m_phonemes->addItem(QString("Phoneme = %1").arg(id));
    if (w.timedOut)
        m_phonemes->addItem("The speech engine gave up on this word");
    if (!w.cancelled)
        m_writer->add(m_words[m_next]);
    ++m_next;
    const bool fresh = w.source == PhonemeSource::Espeak || w.source == PhonemeSource::Cmu;
    QTimer::singleShot(fresh && m_showPhonemes->isChecked() ? 1000 : 0, this, &ProcessVocals::step);
}

// Flushes the collected words into the rows, marks the sheet changed and redraws.
void ProcessVocals::finishProcessing() {
    m_writer->flush();
    m_writer.reset();
    m_processing = false;
    m_changed = true;
    m_highlighted.reset();
    showRows();
}

// While processing, the close is refused, a stop is requested and the close is retried every 50 ms
// until the loop has finished. Afterwards the sheet is saved only if it changed, while the
// dictionary save is always attempted.
void ProcessVocals::closeEvent(QCloseEvent* event) {
    if (m_processing) {
        stopProcessing();
        event->ignore();
        QTimer::singleShot(50, this, &QDialog::close);
        return;
    }
    if (m_changed && !saveVocalSheet(m_file, m_sheet))
        m_parts.session.prompts().message(kVocalsSaveFailed);
    if (m_parts.saveDictionary)
        m_parts.saveDictionary();
    event->accept();
}

// ---- Talking face -----------------------------------------------------------------------

TalkingFace::TalkingFace(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TalkingFace");
    setWindowTitle("Talking Face --- Right Click on Word in Animate Dialog ");
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(320, 360);
    // Each mouth position stays on screen for 700 ms.
    m_timer.setInterval(700);
    connect(&m_timer, &QTimer::timeout, this, &TalkingFace::next);
}

// Positions outside 1..10 are dropped, and a 10 is always appended so every word ends on position
// 10; for example {3, 0, 5} queues 3, 5, 10. The first position is shown at once and the rest on
// timer ticks.
void TalkingFace::showWord(const QString& word, const std::vector<int>& positions) {
    m_word = word;
    m_queue.clear();
    for (const int p : positions)
        if (p >= 1 && p <= 10)
            m_queue.push_back(p);
    m_queue.push_back(10);
    m_timer.stop();
    next();
    m_timer.start();
}

// Each tick shows and removes the front position. An empty queue stops the timer, leaving the last
// position drawn.
void TalkingFace::next() {
    if (m_queue.empty()) {
        m_timer.stop();
        return;
    }
    m_position = m_queue.front();
    m_queue.erase(m_queue.begin());
    update();
}

void TalkingFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(10, 16, 40));
    // The face: a lit outline with eyes, as a string of lights would draw it.
    const QRectF face(10, 10, 300, 300);
    p.setPen(QPen(QColor(60, 200, 90), 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face.adjusted(20, 20, -20, -20));
    p.setBrush(QColor(250, 250, 250));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(110, 120), 18, 18);
    p.drawEllipse(QPointF(210, 120), 18, 18);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(113, 123), 7, 7);
    p.drawEllipse(QPointF(213, 123), 7, 7);

    const QPointF c(160, 215);
    const QColor lip(240, 40, 40);
    p.setPen(QPen(lip, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(90, 0, 0));
    // The mouth shape is chosen by the name of the current position; any name not listed here
    // draws a smile curve.
    const std::string_view name = mouthPositionName(m_position);
    if (name == "AI") {
        p.drawEllipse(c, 55, 38);
    } else if (name == "E") {
        p.drawEllipse(c, 62, 20);
    } else if (name == "O") {
        p.drawEllipse(c, 34, 38);
    } else if (name == "U") {
        p.drawEllipse(c, 22, 26);
    } else if (name == "WQ") {
        p.drawEllipse(c, 14, 16);
    } else if (name == "L") {
        p.drawEllipse(c, 48, 30);
        p.setBrush(QColor(255, 120, 140));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(c.x(), c.y() - 14), 20, 12);
    } else if (name == "FV") {
        p.drawEllipse(c, 50, 14);
        p.setPen(QPen(QColor(250, 250, 250), 6));
        p.drawLine(QPointF(c.x() - 30, c.y() - 6), QPointF(c.x() + 30, c.y() - 6));
    } else if (name == "etc") {
        p.drawEllipse(c, 50, 18);
        p.setPen(QPen(QColor(250, 250, 250), 5));
        p.drawLine(QPointF(c.x() - 35, c.y()), QPointF(c.x() + 35, c.y()));
    } else if (name == "mbp") {
        p.drawLine(QPointF(c.x() - 50, c.y()), QPointF(c.x() + 50, c.y()));
    } else {
        QPainterPath smile;
        smile.moveTo(c.x() - 55, c.y() - 8);
        smile.quadTo(c.x(), c.y() + 30, c.x() + 55, c.y() - 8);
        p.setBrush(Qt::NoBrush);
        p.drawPath(smile);
    }
    p.setPen(QColor(250, 250, 250));
    QFont f = font();
    f.setPointSize(14);
    f.setBold(true);
    p.setFont(f);
    // The caption shows the word and the name of the position being drawn.
    p.drawText(QRectF(0, 312, width(), 44), Qt::AlignCenter, QString("%1   %2").arg(m_word, qs(name)));
}

// ---- Animation window -------------------------------------------------------------------

Animation::Animation(Parts parts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_parts(std::move(parts)), m_grid(new QTableWidget(0, 4)), m_status(new QLabel) {
    setObjectName("Animation");
    setWindowTitle("Animation - Create Animation Effects");
    setAttribute(Qt::WA_DeleteOnClose);
    m_grid->setObjectName("AnimationGrid");
    m_grid->setHorizontalHeaderLabels({"Vocal Word", "Positions", "Time", "#"});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // One row per word. The time cell is tinted for words that start a sheet row, and the # column
    // counts that word's positions.
    m_grid->setRowCount(static_cast<int>(m_parts.words.size()));
    for (std::size_t i = 0; i < m_parts.words.size(); ++i) {
        const AnimationWord& w = m_parts.words[i];
        const int r = static_cast<int>(i);
        m_grid->setItem(r, 0, readOnly(QString::fromStdString(w.word)));
        m_grid->setItem(r, 1, readOnly(QString::fromStdString(w.positions.text)));
        auto* time = readOnly(QString::fromStdString(w.time));
        if (w.firstOfRow)
            time->setBackground(QColor(200, 230, 255));
        m_grid->setItem(r, 2, time);
        m_grid->setItem(r, 3, readOnly(QString::number(w.positions.positions.size())));
    }
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(1, 220);
    m_status->setObjectName("AnimationStatus");
    m_status->setText(QString("Working Vocals %1").arg(QString::fromStdString(m_parts.faceName)));
    // Left-clicking a word makes it the current word that the Space key will place.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0 && row >= 0)
            choose(static_cast<std::size_t>(row));
    });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const QModelIndex i = m_grid->indexAt(p);
        if (i.isValid())
            rightClick(i.row(), i.column());
    });
    auto* faceButton = new QPushButton("Face ");
    auto* done = new QPushButton("Done");
    connect(faceButton, &QPushButton::clicked, this, [this] {
        if (m_parts.talkingFace)
            m_parts.talkingFace(true);
    });
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(faceButton);
    buttons->addStretch();
    buttons->addWidget(done);
    layout->addLayout(buttons);
    resize(520, 600);
}

// Clears the previous word's highlight before marking the new one, so only one row is ever tinted.
void Animation::choose(std::size_t index) {
    if (index >= m_parts.words.size())
        return;
    if (m_current)
        for (int c = 0; c < 2; ++c)
            m_grid->item(static_cast<int>(*m_current), c)->setBackground(QBrush());
    m_current = index;
    for (int c = 0; c < 2; ++c)
        m_grid->item(static_cast<int>(index), c)->setBackground(kHighlight);
    m_grid->scrollToItem(m_grid->item(static_cast<int>(index), 0));
}

// A right-click on the word animates it on the talking face, but only if that window is already
// open. A right-click on the time of a row's first word moves the play mark to that time when the
// text parses into a cell.
void Animation::rightClick(int row, int column) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_parts.words.size())
        return;
    const AnimationWord& w = m_parts.words[static_cast<std::size_t>(row)];
    if (column == 0) {
        if (TalkingFace* face = m_parts.talkingFace ? m_parts.talkingFace(false) : nullptr)
            face->showWord(QString::fromStdString(w.word), w.positions.positions);
    } else if (column == 2 && w.firstOfRow) {
        if (const auto cell = cellOfTimeText(w.time, m_parts.session.document().milliSecPerTimeUnit()))
            if (m_parts.moveTo)
                m_parts.moveTo(*cell);
    }
}

// Accepts only a single-row box on this face's h_WordG channel while a word is current. After a
// successful placement the next word becomes current, so repeated Space presses place the words in
// order; the last word stays current.
bool Animation::placeInto(GuidKey rowChannel, std::size_t rows, std::uint32_t firstCell, std::uint32_t lastCell) {
    if (!m_current || rows != 1 || rowChannel == 0 ||
        rowChannel != m_parts.session.tables().mouthChannels[m_parts.face].h_WordG)
        return false;
    if (!m_parts.place(m_parts.words[*m_current], firstCell, lastCell))
        return false;
    if (*m_current + 1 < m_parts.words.size())
        choose(*m_current + 1);
    return true;
}

} // namespace vxo
