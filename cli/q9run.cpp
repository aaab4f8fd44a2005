// q9run: the headless runner and player of Q9 programs.
#include <cstdio>
#include <cstring>

namespace {

void PrintUsage(FILE *out)
{
    std::fputs("usage: q9run [--help]\n"
               "The Q9 headless runner. Running programs arrives with the interpreter.\n",
               out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    PrintUsage(stderr);
    return 3;
}
