// Stand-in converter that takes a minute, for tests that quit during a job.
#include <unistd.h>

int main()
{
    for (int i = 0; i < 600; ++i)
        ::usleep(100000);
    return 0;
}
