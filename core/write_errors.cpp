/*
 * Turns a failed write into text for the user, disk-full case first.
 */
#include "core/write_errors.h"

#include "core/message_keys.h"
#include "core/messages.h"

namespace q9 {

std::string WriteErrorText(const WriteError &error) {
    if (error.DiskFull()) return GetMsg(MSG_EDI, kMsgDiskFull);
    return error.Text;
}

} // namespace q9
