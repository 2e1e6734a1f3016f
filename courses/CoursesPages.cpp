#include "courses/CoursesPages.h"

#include "shell/PageRegistry.h"

void registerCoursesPages(PageRegistry& registry)
{
    (void)registry;
}
