#pragma once
// The two passes of the reply reader, one at a time. A reply is read in one streaming pass over its
// bytes where it comes in the plain form of replies, and through pugixml's tree otherwise; the
// streaming pass may give a document up to the tree but must never read one otherwise than the
// tree does. The tests and the fuzz target hold it to that by reading one document through each
// pass alone; every other caller reads through initWithXMLRequestData(), which takes both in turn.
//
//     EBayAddItemResponseType streamed, fromTree;
//     if (dw::xml::readThrough(streamed, reply, dw::xml::ReadPass::StreamingOnly))
//         assert(dw::xml::readThrough(fromTree, reply, dw::xml::ReadPass::TreeOnly) && streamed.isEqual(fromTree));

#include <QByteArray>
#include <QString>

class DWGeneratedObject;

namespace dw::xml {

enum class ReadPass {
    StreamingThenTree, // as initWithXMLRequestData()
    StreamingOnly,     // false, with no error text, wherever the streaming pass gives the document up
    TreeOnly,
};

// Fills the fresh record from a document of bytes (in the encoding its declaration names, UTF-8
// without one) through the passes asked for; on failure the record is left empty and *error, where
// the tree read, says what failed and where. Any thread, one record at a time.
[[nodiscard]] bool readThrough(DWGeneratedObject& record, const QByteArray& data, ReadPass pass,
                               QString* error = nullptr);

} // namespace dw::xml
