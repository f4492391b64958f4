/*
 * Keeps one process-wide table of value transformers by name, guarded by one mutex. Lookups return
 * a copy of the shared pointer, so a transformer stays alive for its caller even after the name is
 * replaced or removed.
 */
#include "platform/core/ValueTransformer.h"

#include <QHash>
#include <mutex>

namespace dw {

namespace {

std::mutex s_mutex;

QHash<QString, std::shared_ptr<ValueTransformer>>& registry()
{
    static QHash<QString, std::shared_ptr<ValueTransformer>> transformers;
    return transformers;
}

} // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const QString& name)
{
    std::lock_guard lock(s_mutex);
    // A null transformer unregisters the name; registering again under a name replaces the earlier
    // transformer.
    if (transformer)
        registry().emplace(name, std::move(transformer));
    else
        registry().remove(name);
}

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformerForName(const QString& name)
{
    std::lock_guard lock(s_mutex);
    // An unregistered name answers a null pointer.
    return registry().value(name);
}

} // namespace dw
