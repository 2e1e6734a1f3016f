// Feeds arbitrary bytes to every packet decoder. A decoder may only answer with AppError; a packet
// it accepts must survive the dataset's own operations and encode back to a stable form.
#include "platform/dataset/ClientDataSet.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TClientDataSet ds;
        ds.SetData(bytes);
        const QByteArray encoded = ds.Data();
        TClientDataSet again;
        again.SetData(encoded);
        if (again.Data() != encoded) std::abort(); // what we write, we read back unchanged
        if (ds.ChangeCount() > 0) {
            DecodeDelta(ds.Delta());
            ds.CancelUpdates();
        }
        ds.Last();
        if (!ds.IsEmpty()) {
            ds.Edit();
            ds.Fields(0)->Clear();
            ds.Post();
            ds.Delete();
        }
    } catch (const AppError&) {
    }
    try {
        DecodeDelta(bytes);
    } catch (const AppError&) {
    }
    try {
        DecodeApplyAnswer(bytes);
    } catch (const AppError&) {
    }
    return 0;
}
