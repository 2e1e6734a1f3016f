/*
 * Enters the exam module's pages in the shell's page registry, so that they are known to it before
 * one is opened. Each entry pairs a page class with the base class it is registered under:
 * TLinkSelectForm for the selection pages, and TManBase3Form or TManBaseNormalForm for the others.
 * The long include list is needed because the templates work on the page types themselves.
 */
#include "exam/ExamPages.h"

#include "exam/HKBMSelectFrm.h"
#include "exam/HKBmHdMFrm.h"
#include "exam/HKCjTqMFrm.h"
#include "exam/HKDYMFrm.h"
#include "exam/HKDjQkMFrm.h"
#include "exam/HKHDSBMFrm.h"
#include "exam/HKKJBGMFrm.h"
#include "exam/HKKmXzMFrm.h"
#include "exam/HKScBqMFrm.h"
#include "exam/HKSBMFrm.h"
#include "exam/HKSjYdMFrm.h"
#include "exam/HKSjYdXMFrm.h"
#include "exam/HKXSDRMFrm.h"
#include "exam/MkCheckMFrm.h"
#include "exam/MkCjDrMFrm.h"
#include "exam/MkDfBaseMFrm.h"
#include "exam/MkHdMFrm.h"
#include "exam/MkSelectFrm.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageRegistry.h"

// A new exam page needs its header included above and one entry here, with the base that fits the
// class.
void registerExamPages(PageRegistry& registry)
{
    registry.registerPage<THKBMSelectForm, TLinkSelectForm>();
    registry.registerPage<THKBMXSelectForm, TLinkSelectForm>();
    registry.registerPage<THKScBqManForm, TManBase3Form>();
    registry.registerPage<THKXSDRManForm, TManBase3Form>();
    registry.registerPage<THKKJBGManForm, TManBase3Form>();
    registry.registerPage<THKKmXzManForm, TManBase3Form>();
    registry.registerPage<THKBmHdManForm, TManBase3Form>();
    registry.registerPage<THKSjYdManForm, TManBase3Form>();
    registry.registerPage<THKSjYdXManForm, TManBase3Form>();
    registry.registerPage<THKHDSBManForm, TManBase3Form>();
    registry.registerPage<THKKsxxSBManForm, TManBase3Form>();
    registry.registerPage<THKScxxSBManForm, TManBase3Form>();
    registry.registerPage<THKKsZcSBManForm, TManBase3Form>();
    registry.registerPage<THKKsZrSBManForm, TManBase3Form>();
    registry.registerPage<THKSjydSBManForm, TManBase3Form>();
    // The one page here entered under TManBaseNormalForm; its neighbours' base is not
    // interchangeable with it.
    registry.registerPage<THKCjTqManForm, TManBaseNormalForm>();
    registry.registerPage<THKDjQkManForm, TManBase3Form>();
    registry.registerPage<THKDYManForm, TManBase3Form>();
    registry.registerPage<TMkSelectForm, TLinkSelectForm>();
    registry.registerPage<TMkDf1ManForm, TManBase3Form>();
    registry.registerPage<TMkDf2ManForm, TManBase3Form>();
    registry.registerPage<TMkCheckManForm, TManBase3Form>();
    registry.registerPage<TMkCjDrManForm, TManBase3Form>();
    registry.registerPage<TMkHdManForm, TManBase3Form>();
}
