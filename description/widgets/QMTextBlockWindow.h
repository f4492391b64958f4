#pragma once
// The seller's text blocks, to add, rename, rewrite and remove: the list of blocks beside the
// chosen block's name and text. Save writes them all with QMTextBlockManager::saveTextBlocks (the
// file's own form); Cancel leaves the file as it was. A block whose text was not touched keeps its
// stored styled text; a rewritten text is stored as plain text. An entry left without a name and
// without text is not saved.
//
//     auto* window = new QMTextBlockWindow(documentWindow);
//     window->addTextBlock();   // "Add Text Block…"
//     window->open();
//
// Main thread.

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantList>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class QMTextBlockWindow : public QDialog
{
    Q_OBJECT

public:
    explicit QMTextBlockWindow(QWidget* parent = nullptr);

    // A new, empty block, selected, its name field focused.
    void addTextBlock();
    void removeSelectedTextBlock();
    // The blocks as Save writes them.
    QVariantList textBlocks() const;
    // Writes the blocks and closes; when the file cannot be written an alert says so and the
    // window stays open.
    void save();

private:
    struct Entry
    {
        QString name;
        QString text;
        QByteArray message;
        bool rewritten = false;
    };

    void showEntry(int row);
    void nameEdited(const QString& name);
    void textEdited();

    QListWidget* m_list;
    QLineEdit* m_name;
    QPlainTextEdit* m_text;
    QPushButton* m_remove;
    QList<Entry> m_entries;
    bool m_showing = false;
};
