#!/usr/bin/env python3
"""Writes offline seed copies of the four lists the simulated world reads, in their published
formats, from a JSON array of popular sites ({"rank": n, "rootDomain": host}, ...).

    make-simulation-seeds.py [top-sites.json] [output folder]

The output is the same for the same input (no dates inside, gzip without a time stamp)."""

import gzip
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_INPUT = "/work/shared/data/top-sites.json"

# The popularity buckets a monthly origin list uses; ranks in the input map onto the first three
# so that the seed has popular origins and some that are not in the top bucket.
TOP_BUCKET_LAST_RANK = 400
SECOND_BUCKET_LAST_RANK = 470

HOST = re.compile(r"^(?=.{1,253}$)([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)(\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)+$")

BLOCK_EXTRA = ["ads.example", "casino.example", "www.casino.example", "adult.example"]
# Sites of the input that a gambling and adult block list carries.
BLOCK_FROM_INPUT = {"chaturbate.com"}


def read_suffix_rules(path):
    rules, wildcards, exceptions = set(), set(), set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            rule = line.strip().split()[0] if line.strip() else ""
            if not rule or rule.startswith("//"):
                continue
            rule = rule.lower()
            if rule.startswith("!"):
                exceptions.add(rule[1:])
            elif rule.startswith("*."):
                wildcards.add(rule[2:])
            else:
                rules.add(rule)
    return rules, wildcards, exceptions


def registrable(host, suffix_rules):
    """The registrable domain of a host by the public suffix rules, or None."""
    rules, wildcards, exceptions = suffix_rules
    labels = host.split(".")
    suffix_length = 1  # the default rule "*"
    for i in range(len(labels)):
        candidate = ".".join(labels[i:])
        if candidate in exceptions:
            suffix_length = len(labels) - i - 1
            break
        if candidate in rules:
            suffix_length = len(labels) - i
            break
        if i + 1 < len(labels) and ".".join(labels[i + 1:]) in wildcards:
            suffix_length = len(labels) - i
            break
    if len(labels) <= suffix_length:
        return None
    return ".".join(labels[-suffix_length - 1:])


def bucket(rank):
    if rank <= TOP_BUCKET_LAST_RANK:
        return 1000
    if rank <= SECOND_BUCKET_LAST_RANK:
        return 5000
    return 10000


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_INPUT
    out = sys.argv[2] if len(sys.argv) > 2 else HERE
    suffix_rules = read_suffix_rules(os.path.join(HERE, "public_suffix_list.dat"))

    with open(source, encoding="utf-8") as f:
        entries = sorted(json.load(f), key=lambda e: int(e["rank"]))

    hosts = []    # (input rank, host) of every well-formed entry
    domains = []  # registrable domains in rank order, each once
    for entry in entries:
        host = str(entry.get("rootDomain", "")).strip().lower()
        if not HOST.match(host):
            continue
        domain = registrable(host, suffix_rules)
        if domain is None:
            continue
        hosts.append((int(entry["rank"]), host))
        if domain not in domains:
            domains.append(domain)

    os.makedirs(out, exist_ok=True)

    # The latest-list answer: only "list_id" is read; a plain identifier.
    latest = {"list_id": "SEED%d" % len(domains), "available": True, "jobs_ahead": 0, "failed": False}
    with open(os.path.join(out, "tranco-latest.json"), "w", encoding="utf-8", newline="") as f:
        json.dump(latest, f)

    # The ranking of domains, no header, CRLF line ends as the service publishes it.
    with open(os.path.join(out, "tranco-top1k.csv"), "w", encoding="utf-8", newline="") as f:
        for rank, domain in enumerate(domains[:1000], start=1):
            f.write("%d,%s\r\n" % (rank, domain))

    # A month of popular origins: header, then origins in bucket order, LF line ends.
    rows = sorted(((bucket(rank), rank, host) for rank, host in hosts), key=lambda r: (r[0], r[1]))
    text = "origin,rank\n" + "".join("https://%s,%d\n" % (host, b) for b, _, host in rows)
    with open(os.path.join(out, "crux-us-seed.csv.gz"), "wb") as f:
        f.write(gzip.compress(text.encode("utf-8"), mtime=0))

    # A hosts block list: a comment header, the loopback lines every hosts file has, then blocks.
    blocked = []
    for domain in domains:
        if domain in BLOCK_FROM_INPUT:
            blocked += [domain, "www." + domain]
    blocked += BLOCK_EXTRA
    with open(os.path.join(out, "adult-hosts.txt"), "w", encoding="utf-8", newline="") as f:
        f.write("# Seed copy of a hosts block list of gambling and adult sites, for offline use.\n")
        f.write("#\n127.0.0.1 localhost\n127.0.0.1 localhost.localdomain\n::1 localhost\n")
        f.write("0.0.0.0 0.0.0.0\n\n# Blocked hosts\n")
        for host in blocked:
            f.write("0.0.0.0 %s\n" % host)

    print("%d domains, %d origins (%d in the top bucket), %d blocked hosts -> %s"
          % (len(domains), len(rows), sum(1 for r in rows if r[0] == 1000), len(blocked), out))


if __name__ == "__main__":
    main()
