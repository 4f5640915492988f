/* The C floor of bench/stmo_latency.py: the plain client's loop (recv a
 * status, answer its seq with one motion command, send) with nothing else,
 * so its latency is what the machine allows.  The benchmark compiles it at
 * run time and stops it with SIGTERM.
 *
 *   stmo_floor HOST PORT BIND
 *
 * Datagrams are big-endian and laid out as in the plain client
 * (struct ">IIIBBHHBBHHHHHH9d", 104 bytes, type 5).
 */
#define _DEFAULT_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#define NPOS 500
#define MOTION_SIZE 104

static volatile sig_atomic_t stop;

static void on_signal(int sig) { (void)sig; stop = 1; }

static void put16(unsigned char *p, uint16_t v) { p[0] = v >> 8; p[1] = v; }

static void put32(unsigned char *p, uint32_t v) {
    p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v;
}

static void put64(unsigned char *p, uint64_t v) {
    put32(p, (uint32_t)(v >> 32));
    put32(p + 4, (uint32_t)v);
}

static uint32_t get32(const unsigned char *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static int parse_addr(const char *host, int port, struct sockaddr_in *sa) {
    memset(sa, 0, sizeof *sa);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    return inet_pton(AF_INET, host, &sa->sin_addr) == 1 ? 0 : -1;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s HOST PORT BIND\n", argv[0]);
        return 2;
    }
    struct sockaddr_in peer, local;
    if (parse_addr(argv[1], atoi(argv[2]), &peer) || parse_addr(argv[3], 0, &local)) {
        fprintf(stderr, "not an IPv4 address: %s or %s\n", argv[1], argv[3]);
        return 2;
    }

    /* No SA_RESTART: a signal ends a blocking recv at once. */
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);

    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0 || bind(s, (struct sockaddr *)&local, sizeof local)
        || connect(s, (struct sockaddr *)&peer, sizeof peer)) {
        perror("socket");
        return 1;
    }
    /* The timeout only covers a signal that lands just before recv. */
    struct timeval tv = {0, 100000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    /* The plain client's setpoints: a slow sine on J1, the rest fixed. */
    static uint64_t pos[NPOS][9];
    for (int i = 0; i < NPOS; i++) {
        double v[9] = {10.0 * sin(i * 2 * M_PI / NPOS), -20.0, 30.0, 0.0, -45.0, 90.0, 0.0, 0.0, 0.0};
        memcpy(pos[i], v, sizeof v);
    }

    unsigned char start[8], version_request[8], stop_packet[8];
    put32(start, 0); put32(start + 4, 3);
    put32(version_request, 6); put32(version_request + 4, 3);
    put32(stop_packet, 2); put32(stop_packet + 4, 3);
    send(s, start, 8, 0);
    send(s, version_request, 8, 0);

    /* The fields every command shares: not the last, no I/O read or
     * written, joint format, the reserved words. */
    unsigned char cmd[MOTION_SIZE] = {0};
    put32(cmd, 5);
    cmd[18] = 1;
    put16(cmd + 26, 0xFFFF);
    put16(cmd + 28, 0x3333);
    put16(cmd + 30, 0x3333);

    unsigned char buf[2048];
    int have_version = 0;
    double deadline = now() + 2.0;
    unsigned long n = 0;
    int rc = 0;
    while (!stop) {
        ssize_t r = recv(s, buf, sizeof buf, 0);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED) {
                if (!have_version && now() > deadline) {
                    fprintf(stderr, "no version response\n");
                    rc = 1;
                    break;
                }
                continue;
            }
            perror("recv");
            rc = 1;
            break;
        }
        if (r < 8)
            continue;
        uint32_t type = get32(buf);
        if (type == 6) {
            put32(cmd + 4, get32(buf + 4));
            have_version = 1;
        } else if (type == 0 && r >= 132 && have_version && (buf[12] & 1)) {
            put32(cmd + 8, get32(buf + 8));
            const uint64_t *p = pos[n % NPOS];
            for (int j = 0; j < 9; j++)
                put64(cmd + 32 + 8 * j, p[j]);
            send(s, cmd, MOTION_SIZE, 0);
            n++;
        }
    }
    send(s, stop_packet, 8, 0);
    close(s);
    printf("%lu commands sent\n", n);
    return rc;
}
