/* The floor of a scan of the caller log: reads a file from start to end in
   pieces of 128 KB and counts its LF bytes, 32 at a time with AVX2 or 16
   at a time with SSE2. It does nothing a scan could do without;
   scripts/bench-run builds it (-O2 -march=native) and times talvenor
   against it.

     line_count FILE */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#if defined(__AVX2__) || defined(__SSE2__)
#include <immintrin.h>
#endif

static size_t count_lf(const unsigned char* p, size_t n) {
  size_t count = 0;
  size_t i = 0;
#if defined(__AVX2__)
  const __m256i lf = _mm256_set1_epi8('\n');
  for (; i + 32 <= n; i += 32) {
    const __m256i bytes = _mm256_loadu_si256((const __m256i*)(p + i));
    count +=
        (size_t)__builtin_popcount((unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lf)));
  }
#elif defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128((const __m128i*)(p + i));
    count += (size_t)__builtin_popcount((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: line_count FILE\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  enum { kPiece = 128 * 1024 };
  unsigned char* buffer = malloc(kPiece);
  if (buffer == NULL) return 1;
  size_t lines = 0;
  ssize_t got;
  while ((got = read(fd, buffer, kPiece)) > 0) lines += count_lf(buffer, (size_t)got);
  if (got < 0) {
    perror(argv[1]);
    return 1;
  }
  printf("%zu\n", lines);
  free(buffer);
  close(fd);
  return 0;
}
