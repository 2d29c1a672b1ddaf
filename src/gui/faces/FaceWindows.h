#pragma once

#include "faces/FaceAnimation.h"
#include "faces/SpeechEngine.h"
#include "faces/VocalSheet.h"
#include "faces/WordLookup.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace vxo {

class CmuDictionary;
class PronunciationDictionary;
class Session;

// "Process Vocals": lyrics into a face's rows of the vocal sheet, each word's phonemes into
// the dictionary (the CMU dictionary first, then the speech engine, which speaks the word).
class ProcessVocals final : public QDialog {
    Q_OBJECT
public:
    struct Parts {
        Session& session;
        PronunciationDictionary* dictionary; // null when there is none
        std::function<bool()> saveDictionary;
        const CmuDictionary* cmu;            // null when it cannot be read
        SpeechEngine::Options engine;
        std::function<std::uint32_t()> positionCell; // the sequence position
    };
    ProcessVocals(Parts parts, QWidget* parent);
    ~ProcessVocals() override;

    bool engineRunning() const { return m_engine.running(); }
    bool processing() const { return m_processing; }
    const VocalSheet& sheet() const { return m_sheet; }
    QTableWidget* textGrid() const { return m_text; }
    QTableWidget* faceGrid() const { return m_faces; }
    QListWidget* whereList() const { return m_where; }
    QPlainTextEdit* pasteBox() const { return m_paste; }
    QListWidget* phonemeList() const { return m_phonemes; }

    void selectFace(int face); // 1..20
    void processText();
    void stopProcessing();
    bool save();
    void highlightRow(int row);
    void deleteHighlighted();
    void setTimeOfRow(int row);

private:
    void loadRows();
    void showRows();
    void step();
    void wordDone(const WordPhonemes& w);
    void finishProcessing();
    std::optional<VocalPlacement> placement() const;
    void closeEvent(QCloseEvent* event) override;

    Parts m_parts;
    SpeechEngine m_engine;
    std::filesystem::path m_file;
    VocalSheet m_sheet;
    bool m_changed = false;
    std::optional<std::size_t> m_highlighted;
    QTableWidget* m_text;
    QTableWidget* m_faces;
    QListWidget* m_where;
    QPlainTextEdit* m_paste;
    QListWidget* m_phonemes;
    QCheckBox* m_showPhonemes;
    // Processing
    bool m_processing = false;
    bool m_stop = false;
    std::vector<LyricWord> m_words;
    std::size_t m_next = 0;
    std::unique_ptr<VocalRowWriter> m_writer;
    std::shared_ptr<SpeechRequest> m_pending;
    QTimer m_poll;
};

// The talking face: a face drawn with each mouth position in turn for a word.
class TalkingFace final : public QWidget {
    Q_OBJECT
public:
    explicit TalkingFace(QWidget* parent = nullptr);
    void showWord(const QString& word, const std::vector<int>& positions);
    int position() const { return m_position; }
    const QString& word() const { return m_word; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void next();
    QString m_word;
    std::vector<int> m_queue;
    int m_position = 10;
    QTimer m_timer;
};

// "Animation - Create Animation Effects": the face's vocal words; the Space key in the grid
// places the current word into the selection box.
class Animation final : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        Session& session;
        std::size_t face;
        std::string faceName;
        std::vector<AnimationWord> words;
        // Places a word over cells of the face's Word channel; true when it was placed.
        std::function<bool(const AnimationWord&, std::uint32_t first, std::uint32_t last)> place;
        std::function<void(std::uint32_t cell)> moveTo;
        std::function<TalkingFace*(bool open)> talkingFace;
    };
    Animation(Parts parts, QWidget* parent);

    QTableWidget* grid() const { return m_grid; }
    std::optional<std::size_t> current() const { return m_current; }
    void choose(std::size_t index);
    // The Space key over a box: rows and cells of the grid view, the box's channel key.
    bool placeInto(GuidKey rowChannel, std::size_t rows, std::uint32_t firstCell, std::uint32_t lastCell);
    void rightClick(int row, int column);

private:
    Parts m_parts;
    QTableWidget* m_grid;
    QLabel* m_status;
    std::optional<std::size_t> m_current;
};

} // namespace vxo
