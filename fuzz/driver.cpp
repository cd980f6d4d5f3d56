// The fuzz targets' own main() for builds without libFuzzer (g++), taking the
// few of libFuzzer's arguments the scripts use, so scripts/fuzz.sh and CTest
// run either build the same way:
//   fuzz_X [-max_total_time=S] [-max_len=N] [-runs=N] [-seed=N] FILE|DIR...
// Every file named or found in a named folder runs once; then, for S seconds
// (or N runs), inputs made by mutating those files at random.  Other -flags
// are ignored.  When a sanitizer or a check of the target stops the process,
// the input that ran is written to crash-standalone in the current folder.
// The sanitizer's runtime must be linked (every build of fuzz/ links it).
#include <dirent.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include <sanitizer/common_interface_defs.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

typedef std::vector<uint8_t> Bytes;

const Bytes *running;   // the input under test, for the death callback

void WriteCrash()
{
    if (!running)
        return;
    FILE *f = fopen("crash-standalone", "wb");
    if (f) {
        fwrite(running->data(), 1, running->size(), f);
        fclose(f);
        fprintf(stderr, "input written to crash-standalone (%zu bytes)\n", running->size());
    }
}

// A target's own check fails with abort(), which the sanitizers leave alone.
void OnAbort(int)
{
    WriteCrash();
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

void Run(const Bytes &input)
{
    running = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    running = 0;
}

bool ReadFile(const std::string &path, Bytes *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    int c;
    while ((c = fgetc(f)) != EOF)
        out->push_back((uint8_t)c);
    fclose(f);
    return true;
}

void Collect(const std::string &path, std::vector<Bytes> *inputs)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        perror(path.c_str());
        exit(1);
    }
    if (!S_ISDIR(info.st_mode)) {
        Bytes b;
        if (ReadFile(path, &b))
            inputs->push_back(b);
        return;
    }
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return;
    while (struct dirent *e = readdir(dir))
        if (e->d_name[0] != '.')
            Collect(path + "/" + e->d_name, inputs);
    closedir(dir);
}

uint64_t state = 0x9E3779B97F4A7C15u;
uint32_t Random(uint32_t below)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return below ? (uint32_t)(state % below) : 0;
}

// A few byte-level changes of the kinds that find faults in parsers: flipped
// bits, boundary values, inserted and removed bytes, copied runs.
void Mutate(Bytes *b, const std::vector<Bytes> &pool, size_t maxLen)
{
    static const uint8_t INTERESTING[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '.', '/', '\\', ':', ' ', '"'};
    int changes = 1 + Random(4);
    for (int i = 0; i < changes; i++) {
        size_t n = b->size();
        switch (Random(7)) {
        case 0:
            if (n) (*b)[Random(n)] ^= (uint8_t)(1 << Random(8));
            break;
        case 1:
            if (n) (*b)[Random(n)] = INTERESTING[Random(sizeof INTERESTING)];
            break;
        case 2:
            if (n) (*b)[Random(n)] = (uint8_t)Random(256);
            break;
        case 3:
            if (n < maxLen) b->insert(b->begin() + Random(n + 1), (uint8_t)Random(256));
            break;
        case 4:
            if (n) b->erase(b->begin() + Random(n));
            break;
        case 5: {   // a run from another input
            const Bytes &other = pool[Random(pool.size())];
            if (!other.empty() && n) {
                size_t from = Random(other.size()), len = 1 + Random(16);
                size_t to = Random(n);
                for (size_t k = 0; k < len && from + k < other.size() && to + k < n; k++)
                    (*b)[to + k] = other[from + k];
            }
            break;
        }
        default:   // a 16- or 32-bit boundary value, little-endian
            if (n >= 4) {
                static const uint32_t VALUES[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
                uint32_t v = VALUES[Random(8)];
                size_t at = Random(n - 3);
                for (int k = 0; k < (Random(2) ? 2 : 4); k++)
                    (*b)[at + k] = (uint8_t)(v >> (8 * k));
            }
            break;
        }
    }
    if (b->size() > maxLen)
        b->resize(maxLen);
}

double Now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = 0;
    long runs = -1;
    size_t maxLen = 4096;
    std::vector<Bytes> inputs;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strncmp(a, "-max_total_time=", 16))
            seconds = atof(a + 16);
        else if (!strncmp(a, "-max_len=", 9))
            maxLen = (size_t)atol(a + 9);
        else if (!strncmp(a, "-runs=", 6))
            runs = atol(a + 6);
        else if (!strncmp(a, "-seed=", 6))
            state ^= (uint64_t)atoll(a + 6) * 0x2545F4914F6CDD1Du;
        else if (a[0] != '-')
            Collect(a, &inputs);
    }
    __sanitizer_set_death_callback(WriteCrash);
    signal(SIGABRT, OnAbort);

    double start = Now();
    long done = 0;
    for (const Bytes &b : inputs) {
        Run(b);
        done++;
    }
    if (inputs.empty())
        inputs.push_back(Bytes());
    bool mutate = seconds > 0 || runs > done;
    Bytes b;
    while (mutate) {
        b = inputs[Random(inputs.size())];
        Mutate(&b, inputs, maxLen);
        Run(b);
        done++;
        if ((done & 255) == 0 && seconds > 0 && Now() - start >= seconds)
            break;
        if (runs >= 0 && done >= runs)
            break;
    }
    double took = Now() - start;
    printf("Done %ld runs in %.0f second(s), %.0f exec/s, no fault\n", done, took, took > 0 ? done / took : 0.0);
    return 0;
}
