#pragma once
// Every declared procedure, for the check that the server answers each as declared. A new
// declaration goes into this list too.
#include "protocol/Exchange.h"
#include "protocol/Kindergarten.h"
#include "protocol/Organisation.h"
#include "protocol/Shell.h"
#include "protocol/Statistics.h"
#include "protocol/TermRecords.h"

namespace protocol {

inline constexpr const Procedure* kDeclarations[] = {
    &open_xs_glbz::Proc,
    &open_sys_xianzb::Proc, &open_xx_xx::Proc, &open_xx_xx_insertedit::Proc,
    &open_xx_nj::Proc, &open_xx_bj::Proc, &open_xx_bj_insertedit::Proc,
    &open_ye_xx::Proc, &open_ye_bj::Proc, &open_ye_bj_insertedit::Proc, &open_ye_jbxx::Proc,
    &open_xs_jl::Proc, &open_xs_cf::Proc, &open_xs_py::Proc, &open_xs_kq::Proc,
    &open_xs_zh::Proc, &pub_open_print_select::Proc,
    &open_tj_index::Proc, &open_tj_kvj::Proc,
};

} // namespace protocol
