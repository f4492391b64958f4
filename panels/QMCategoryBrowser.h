#pragma once
// The category chooser's column browser: the root's subcategories in the first column, the
// subcategories of the category selected in a column in the next one, each sorted by name;
// categories with subcategories carry an arrow. The columns scroll sideways so that the deepest
// one stays in view. The keyboard walks the columns: Right goes into the next one (selecting its
// first category when none is), Left back to the previous one (closing what the column opened);
// Down or Up in a column where nothing is selected selects its first category. The focus given to
// the browser goes to its deepest column with a selection, else its first.
// Main thread.
//
//     auto* browser = new QMCategoryBrowser(page);
//     browser->setRootCategory(store->categoryForCategoryID(0));
//     browser->selectCategory(category);            // opens the columns down to it
//     connect(browser, &QMCategoryBrowser::selectionChanged, ...);
//
// A column whose categories could not be read (another program held the store, or it is damaged)
// stays empty and unreadable() tells why; reload() reads the columns again, keeping the selection.

#include "DWCoreDataEbayDataClasses/SQCategory.h"

#include <QList>
#include <QScrollArea>
#include <functional>

class QHBoxLayout;
class QListWidget;
class QListWidgetItem;

class QMCategoryBrowser : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kColumnWidth = 220;

    explicit QMCategoryBrowser(QWidget* parent = nullptr);

    void setRootCategory(const SQCategoryPtr& rootCategory);
    // The category selected in the last column that has a selection; null when none.
    SQCategoryPtr selectedCategory() const;
    // Opens the columns along the category's chain of parents and selects it; null does nothing.
    void selectCategory(const SQCategoryPtr& category);
    // Reads the columns again from the root down to the selection.
    void reload();

    QListWidget* column(int index) const { return m_columns.value(index); }

Q_SIGNALS:
    void selectionChanged();
    void doubleClicked();
    // A read of the columns met a store another program held (`busy`) or damaged pages.
    void unreadable(bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class QMCategoryBrowserForTesting;

    QListWidget* addColumn(const SQCategoryPtr& parent);
    void removeColumnsAfter(int index);
    void columnSelectionChanged(QListWidget* column);
    void scrollToDeepestColumn();
    // Right (+1) or Left (-1) pressed in the column at the index; always takes the key.
    bool moveFocusFromColumn(int index, int direction);
    // Tells unreadable() when the reads of `read` met a held or damaged store.
    void readTelling(const std::function<void()>& read);

    SQCategoryPtr m_rootCategory;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<QListWidget*> m_columns;
    QList<QList<SQCategoryPtr>> m_columnCategories;
    bool m_selecting = false;
};
