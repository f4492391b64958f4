/*
 * Holds the process-wide slot for the category name source, which a QMCategoryAnswerRecord on a
 * building thread takes precedence over.
 */
#include "model/QMCategoryNameSource.h"

#include "model/QMCategoryAnswerRecord.h"

#include "platform/core/Installable.h"

namespace {

dw::Installable<QMCategoryNameSource>& slot()
{
    static dw::Installable<QMCategoryNameSource> instance;
    return instance;
}

} // namespace

std::shared_ptr<QMCategoryNameSource> QMCategoryNameSource::installed()
{
    // The record answers names too, so names shown in a built request match what was verified.
    if (auto record = QMCategoryAnswerRecord::building())
        return record;
    return slot().installed();
}

void QMCategoryNameSource::install(std::shared_ptr<QMCategoryNameSource> source)
{
    slot().install(std::move(source));
}
