#pragma once
// libjpeg-turbo reports errors through longjmp: the manager keeps the jump buffer and the
// library's message for the caller that set the jump.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The error handling to put into a compress or decompress structure: errors jump back with the
// message kept, warnings are not printed.
jpeg_error_mgr* InstallJpegErrors(JpegErrorManager* manager);
