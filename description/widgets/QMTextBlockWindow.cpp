/*
 * Edits a working copy of the manager's text blocks in a dialog. The constructor loads each block
 * into an Entry, keeping its stored RTF message beside its plain text, and adds list rows in the
 * same order, so a list row always indexes its entry. Choosing a row shows that entry in the name
 * and text fields, and edits flow back into the entry under the current row. Nothing reaches the
 * manager until Save turns the entries into block maps; Cancel only rejects.
 */
#include "description/widgets/QMTextBlockWindow.h"

#include "description/QMTextBlockManager.h"

#include "platform/core/AlertPresenter.h"
#include "platform/core/Localization.h"
#include "platform/text/RtfCodec.h"
#include "platform/text/StyledText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QMTextBlockWindow::QMTextBlockWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("textBlockWindow"));
    setWindowTitle(dw::localized("Text Blocks"));
    setWindowModality(Qt::WindowModal);
    // The window deletes itself once closed, so a caller must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 400);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("textBlockList"));
    auto* add = new QPushButton(QStringLiteral("+"), this);
    add->setObjectName(QStringLiteral("addTextBlockButton"));
    add->setToolTip(dw::localized("Add Text Block"));
    m_remove = new QPushButton(QStringLiteral("\u2212"), this);
    m_remove->setObjectName(QStringLiteral("removeTextBlockButton"));
    m_remove->setToolTip(dw::localized("Remove Text Block"));
    // With auto-default off, Return in the fields triggers Save, the default button, instead of
    // the focused + or −.
    for (QPushButton* button : {add, m_remove}) {
        button->setAutoDefault(false);
        button->setFixedWidth(32);
    }
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(add);
    listButtons->addWidget(m_remove);
    listButtons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(m_list, 1);
    left->addLayout(listButtons);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("textBlockNameLineEdit"));
    m_name->setPlaceholderText(dw::localized("Shipping terms"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("textBlockTextEdit"));
    auto* fields = new QFormLayout;
    fields->addRow(dw::localized("Name:"), m_name);
    fields->addRow(dw::localized("Text:"), m_text);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(fields, 2);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* saveButton = buttons->addButton(dw::localized("Save"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &QMTextBlockWindow::save);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);

    for (const QVariant& value : QMTextBlockManager::sharedInstance().allTextBlocks()) {
        const QVariantMap block = value.toMap();
        Entry entry;
        entry.name = block.value(QStringLiteral("name")).toString();
        entry.message = block.value(QStringLiteral("message")).toByteArray();
        // A message the RTF reader cannot read shows as empty text. The message itself is kept and
        // is written back unchanged unless the text is edited.
        entry.text = dw::rtf::plainText(entry.message).value_or(QString());
        m_entries << entry;
        m_list->addItem(entry.name);
    }
    connect(m_list, &QListWidget::currentRowChanged, this, &QMTextBlockWindow::showEntry);
    connect(m_name, &QLineEdit::textEdited, this, &QMTextBlockWindow::nameEdited);
    connect(m_text, &QPlainTextEdit::textChanged, this, &QMTextBlockWindow::textEdited);
    connect(add, &QPushButton::clicked, this, &QMTextBlockWindow::addTextBlock);
    connect(m_remove, &QPushButton::clicked, this, &QMTextBlockWindow::removeSelectedTextBlock);
    // With no blocks the current row is already -1, so no currentRowChanged fires. The explicit
    // showEntry call disables the empty fields in that case.
    m_list->setCurrentRow(m_entries.isEmpty() ? -1 : 0);
    showEntry(m_list->currentRow());
}

void QMTextBlockWindow::addTextBlock()
{
    // Entry and row are appended together, so the index stays equal to the row. The row change
    // shows the new empty entry and enables its fields.
    m_entries << Entry{};
    m_list->addItem(QString());
    m_list->setCurrentRow(int(m_entries.size() - 1));
    m_name->setFocus();
}

void QMTextBlockWindow::removeSelectedTextBlock()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    // The entry goes first: takeItem can move the current row and run showEntry, which must find
    // the entries already shifted. The last showEntry covers a current row number that did not
    // change; removing row 1 of three leaves row 1 current, now the former row 2.
    m_entries.removeAt(row);
    delete m_list->takeItem(row);
    showEntry(m_list->currentRow());
}

void QMTextBlockWindow::showEntry(int row)
{
    const bool valid = row >= 0 && row < m_entries.size();
    // m_showing is set because setPlainText fires textChanged, and textEdited must not mark a
    // merely shown entry as rewritten, which would turn its styled text into plain. setText fires
    // no textEdited, so the name field needs no guard.
    m_showing = true;
    m_name->setText(valid ? m_entries.at(row).name : QString());
    m_text->setPlainText(valid ? m_entries.at(row).text : QString());
    m_showing = false;
    m_name->setEnabled(valid);
    m_text->setEnabled(valid);
    m_remove->setEnabled(valid);
}

void QMTextBlockWindow::nameEdited(const QString& name)
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].name = name;
    m_list->item(row)->setText(name);
}

void QMTextBlockWindow::textEdited()
{
    const int row = m_list->currentRow();
    if (m_showing || row < 0 || row >= m_entries.size())
        return;
    m_entries[row].text = m_text->toPlainText();
    m_entries[row].rewritten = true;
}

QVariantList QMTextBlockWindow::textBlocks() const
{
    QVariantList blocks;
    for (const Entry& entry : m_entries) {
        // An entry whose name and text are both blank or whitespace is dropped; "+" then Save adds
        // nothing. Text with a blank name is still saved.
        if (entry.name.trimmed().isEmpty() && entry.text.trimmed().isEmpty())
            continue;
        // A new entry has no message, so its text is written as fresh RTF even when it was never
        // edited.
        const QByteArray message =
            entry.rewritten || entry.message.isEmpty() ? dw::rtf::write(dw::StyledText(entry.text)) : entry.message;
        blocks << QVariantMap{{QStringLiteral("name"), entry.name}, {QStringLiteral("message"), message}};
    }
    return blocks;
}

void QMTextBlockWindow::save()
{
    // Accepts only after the manager saved. On failure the alert names the file path and the
    // dialog stays open with every edit intact.
    if (!QMTextBlockManager::sharedInstance().saveTextBlocks(textBlocks())) {
        dw::AlertRequest alert;
        alert.messageText = dw::localized("The text blocks could not be saved.");
        alert.informativeText = QMTextBlockManager::savedTextBlocksFilePath();
        alert.buttons = {dw::localized("OK")};
        alert.parentWindow = this;
        (void)dw::alertPresenter().runModal(alert);
        return;
    }
    accept();
}
