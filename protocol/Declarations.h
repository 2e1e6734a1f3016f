/*
 * Collects the Proc constants of the protocol headers into one table of pointers, so that code can
 * walk the declarations in a loop instead of naming each one. The names, parameters and op codes
 * stay in the headers where the procedures are declared, and an entry here only points at them, so
 * a changed declaration shows through the table with no edit here. The table is built at compile
 * time and holds no state that changes at run time. Including it pulls in the whole set of
 * protocol headers, so code that needs a single procedure can include just that one's header.
 */
#pragma once
// Every declared procedure, for the check that the server answers each as declared. A new
// declaration goes into this list too.
#include "protocol/Admin.h"
#include "protocol/AdminCopy.h"
#include "protocol/Core.h"
#include "protocol/Courses.h"
#include "protocol/Evaluation.h"
#include "protocol/Exam.h"
#include "protocol/ExamExempt.h"
#include "protocol/ExamMakeup.h"
#include "protocol/Exchange.h"
#include "protocol/Fitness.h"
#include "protocol/Grades.h"
#include "protocol/Graduation.h"
#include "protocol/Kindergarten.h"
#include "protocol/Modules.h"
#include "protocol/Organisation.h"
#include "protocol/Print.h"
#include "protocol/Roll.h"
#include "protocol/Shell.h"
#include "protocol/Statistics.h"
#include "protocol/StatusChange.h"
#include "protocol/TermRecords.h"
#include "protocol/Transfers.h"

namespace protocol {

// One entry stands for a whole procedure with its ops: open_xx_bjkc::Proc brings its fifteen
// parameters and nine op codes, so a new op goes into that declaration and adds no line here. Each
// constant is called Proc, so the namespace in front is what tells the entries apart. The compiler
// catches a misspelled entry but not a forgotten or repeated one: a loop over the table would skip
// the first and visit the second twice. The length comes from the entries and no null ends the
// list, so walk it with a range-for or std::size. Pointers to inline constexpr objects keep the
// declarations uncopied and give the same addresses in every translation unit.
inline constexpr const Procedure* kDeclarations[] = {
    &pub_return_sys_config::Proc, &pub_save_sys_Config::Proc, &pub_open_sys_config_school::Proc, &pub_open_xx_xx::Proc,
    &pub_open_sys_file::Proc, &pub_return_max_stu::Proc, &pub_return_check_sxm::Proc, &pub_return_sfz_count::Proc,
    &pub_open_sys_mb::Proc, &pub_open_execsql::Proc, &pub_open_mb_data::Proc, &pub_open_sys_query::Proc,
    &pub_open_query_district::Proc, &pub_open_query_page::Proc, &pub_open_query_page_count::Proc,
    &open_xs_glbz::Proc, &pub_open_data_first::Proc, &pub_open_data_second::Proc, &pub_open_data_third::Proc,
    &pub_open_data_fourth::Proc, &pub_open_data_fifth::Proc, &pub_open_query_tree::Proc, &pub_open_sys_group_user::Proc,
    &pub_save_password::Proc, &login_info::Proc, &open_oa_msg::Proc, &login_open_sys_news::Proc,
    &open_sys_xianzb::Proc, &open_xx_xx::Proc, &open_xx_xx_insertedit::Proc,
    &open_xx_nj::Proc, &open_xx_bj::Proc, &open_xx_bj_insertedit::Proc,
    &open_ye_xx::Proc, &open_ye_bj::Proc, &open_ye_bj_insertedit::Proc, &open_ye_jbxx::Proc,
    &open_xs_jbxx::Proc, &open_xs_jbxx_xjfh::Proc, &open_xs_jbxx_sfz::Proc, &open_xs_jbxx_import::Proc,
    &open_xx_bjkc::Proc, &open_xx_kc_fx::Proc,
    &open_xx_kc_mk::Proc, &open_xx_bjkc_mk::Proc, &open_xx_bjkc_jxb::Proc, &open_xs_xkc_xk::Proc, &open_xs_xkc_xk_update::Proc,
    &open_xs_cj_gz::Proc, &open_xs_cj_gz_save::Proc, &open_xs_cj_bk::Proc, &open_xs_cj_bk_save::Proc,
    &open_hk_ks_jbxx_query::Proc, &open_xs_zhsj::Proc,
    &open_xs_jl::Proc, &open_xs_cf::Proc, &open_xs_py::Proc, &open_xs_kq::Proc, &open_xs_rzqk::Proc, &open_xs_knbz::Proc,
    &open_xs_py_detail::Proc, &open_xs_sz::Proc,
    &open_xs_tzjk::Proc, &open_xs_tzjk_edit::Proc, &open_xs_stsz::Proc, &open_xs_stsz_edit::Proc, &open_xs_stsz_querybz::Proc,
    &OpenXsTZNew::Proc,
    &open_xs_zh::Proc, &pub_open_print_select::Proc, &pub_open_print_yd::Proc,
    &pub_open_print_template::Proc, &pub_open_print::Proc, &pub_open_print_tztj::Proc, &pub_open_print_byzs::Proc,
    &pub_open_print_xjk::Proc, &pub_open_print_hk::Proc, &pub_open_print_bymc::Proc, &pub_open_print_cjd::Proc,
    &pub_open_print_cjd_save::Proc,
    &open_tj_index::Proc, &open_tj_kvj::Proc,
    &open_xs_yd::Proc,
    &open_xs_yd_xx_insert::Proc, &open_xs_yd_tx_insert::Proc, &open_xs_yd_sw_insert::Proc, &open_xs_yd_qtjs_insert::Proc,
    &open_xs_yd_zx_insert_ljtj::Proc, &open_xs_yd_zx_insert_sw_zc::Proc,
    &open_xs_yd_xx_delete::Proc, &open_xs_yd_tx_delete::Proc, &open_xs_yd_sw_delete::Proc, &open_xs_yd_qtjs_delete::Proc,
    &open_xs_yd_qtzj_delete::Proc, &open_xs_yd_zx_delete::Proc,
    &open_xs_yd_bjtz_insert::Proc, &open_xs_yd_zx_insert_hb::Proc,
    &open_xs_yd_qtzj_insert::Proc, &open_xs_yd_zx_insert_sw_zr::Proc, &pub_open_stu_multisfz::Proc,
    &open_xs_yd_sp_tmp::Proc, &open_xs_yd_sp_tmp_upate_local::Proc, &open_sys_yd_sp_view::Proc,
    &open_xs_yd_zx_insert_xqn::Proc, &open_xs_yd_zx_xxsp_xqn::Proc,
    &open_xs_yd_check_ydjs::Proc, &open_xs_yd_zx_insert_sn::Proc, &open_xs_yd_zx_insert_sn_jbxx::Proc,
    &open_xs_yd_zx_xxsp_sn::Proc, &open_xs_yd_sp_tmp_upate_outxian::Proc, &open_xs_yd_zx_update_sn_move::Proc,
    &pub_open_move_stu::Proc, &open_xs_yd_fx_insert::Proc, &open_xs_yd_fx_delete::Proc,
    &open_xs_cj::Proc, &open_xs_cj_save::Proc,
    &open_pj_smys::Proc, &open_pj_tjsj::Proc, &open_pj_ldjn::Proc, &open_pj_smys_check::Proc, &open_pj_ldjn_check::Proc,
    &open_pj_tjsj_check::Proc, &open_pj_limit_check::Proc, &open_pj_result::Proc, &open_pj_ydjk::Proc, &open_pj_ydjk_check::Proc, &open_pj_query::Proc,
    &open_hk_ks_jbxx::Proc, &open_hk_kjbg::Proc, &open_hk_bmxxhd::Proc, &open_hk_bmxx_tj::Proc, &open_hk_xx_xk::Proc,
    &open_xs_byxx::Proc, &open_xs_byxx_insertedit::Proc, &open_xs_byxx_bf::Proc, &open_xs_byqx::Proc,
    &open_xs_byxx_zs_lq::Proc, &open_xs_byxx_zs_lq_save::Proc, &open_xs_byxx_zs_fb::Proc, &open_xs_byxx_zs_rk::Proc,
    &open_xs_byxx_zs_sh::Proc,
    &open_hk_sc_zkxx::Proc, &open_hk_sb::Proc, &open_hk_qkxx::Proc, &open_hk_cjtq::Proc, &open_hk_dy::Proc,
    &open_hk_mkdf::Proc, &open_hk_mkfsjd::Proc, &open_hk_mkcjhd::Proc,
    &open_hk_ks_bkxx::Proc, &open_hk_bk_sb::Proc, &open_hk_bk_qkxx::Proc, &open_hk_bk_sjyd::Proc, &open_hk_bksc::Proc,
    &open_sys_group::Proc, &open_sys_group_insertedit::Proc, &open_sys_userinfo::Proc, &open_sys_userinfo_insertedit::Proc,
    &open_sys_userinfo_xs::Proc, &open_sys_userinfo_jz::Proc, &open_sys_right_func::Proc, &open_sys_right_class::Proc,
    &open_sys_right_cj::Proc, &open_sys_right_mk::Proc, &open_sys_right_school::Proc, &open_mb_xz::Proc,
    &open_sys_yd_sp_fzxzx::Proc, &open_sys_pj_bl::Proc, &open_xs_jbxx_config_zs::Proc, &open_xs_jbxx_config_addedit::Proc,
    &open_xs_jbxx_config_zp::Proc, &open_xs_sz_item::Proc,
    &open_mb_code::Proc, &open_mb_jf::Proc, &open_sys_user_log::Proc, &open_sys_user_status::Proc, &open_sys_jjfunc::Proc,
    &open_sys_news::Proc, &pub_open_copy_school::Proc,
};

} // namespace protocol
