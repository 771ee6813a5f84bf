#!/usr/bin/python3
"""The manifest check refuses what the API server or the pods would: each
case is the example with one fault put in, and must give its fault line."""

import copy
import os
import sys

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_job_manifest  # noqa: E402


def pod(job):
    return job["spec"]["template"]["spec"]


def container(job):
    return pod(job)["containers"][0]


def env(job):
    return container(job)["env"][0]


def security(job):
    return container(job)["securityContext"]


def script(job, old, new):
    container(job)["args"][0] = container(job)["args"][0].replace(old, new)


def jobs_env(job):
    return next(e for e in container(job)["env"] if e["name"] == "KELVANE_JOBS")


CASES = [
    ("completions as text", lambda j: j["spec"].__setitem__("completions", "4"), "schema: spec/completions: '4' is not of type 'integer'"),
    ("an environment value as a number", lambda j: env(j).__setitem__("value", 4), "schema: spec/template/spec/containers/0/env/0/value: 4 is not of type 'string'"),
    ("a misspelt field", lambda j: j["spec"].__setitem__("parallelizm", 4), "schema: spec: Additional properties are not allowed ('parallelizm' was unexpected)"),
    ("a completion mode in lower case", lambda j: j["spec"].__setitem__("completionMode", "indexed"), "schema: spec/completionMode: 'indexed' is not one of ['NonIndexed', 'Indexed']"),
    ("restarting pods", lambda j: pod(j).__setitem__("restartPolicy", "Always"), "schema: spec/template/spec/restartPolicy: 'Always' is not one of ['Never', 'OnFailure']"),
    ("a name that is no DNS label", lambda j: j["metadata"].__setitem__("name", "Kelvane_Convert"), "schema: metadata/name: 'Kelvane_Convert' does not match"),
    ("a memory size that is no quantity", lambda j: container(j)["resources"]["requests"].__setitem__("memory", "1 GB"), "schema: spec/template/spec/containers/0/resources/requests/memory: '1 GB' is not valid"),
    ("indexed without completions", lambda j: j["spec"].pop("completions"), "schema: spec: 'completions' is a required property"),
    ("a volume with two sources", lambda j: pod(j)["volumes"][0].__setitem__("emptyDir", {}), "schema: spec/template/spec/volumes/0:"),
    ("a mount of no volume", lambda j: container(j)["volumeMounts"][0].__setitem__("name", "pictures"), "container kelvane mounts pictures, which is no volume"),
    ("a shard count that is not the completions", lambda j: env(j).__setitem__("value", "3"), "KELVANE_SHARDS 3 is not completions 4"),
    ("no shard count", lambda j: container(j).pop("env"), "container kelvane: --shard auto without --shards or KELVANE_SHARDS"),
    ("more pods at once than completions", lambda j: j["spec"].__setitem__("parallelism", 5), "parallelism 5 is more than completions 4"),
    ("no frozen list", lambda j: container(j)["args"].__setitem__(0, container(j)["args"][0].replace("--files-from /data/in.list ", "")), "container kelvane: the shards do not share a frozen --files-from list"),
    ("not indexed", lambda j: j["spec"].__setitem__("completionMode", "NonIndexed"), "--shard auto needs completionMode Indexed, which sets JOB_COMPLETION_INDEX"),
    ("a script that is no shell", lambda j: container(j)["args"].__setitem__(0, container(j)["args"][0] + "\nif then\n"), "container kelvane: its script is no shell:"),
    ("a script with an unquoted variable", lambda j: container(j)["args"].__setitem__(0, container(j)["args"][0].replace('"/data/out.reports/task-$JOB_COMPLETION_INDEX.jsonl"', "/data/out.reports/task-$JOB_COMPLETION_INDEX.jsonl")), "container kelvane: shellcheck:"),
    ("no kelvane-batch", lambda j: container(j)["args"].__setitem__(0, "true"), "no container runs kelvane-batch --shard auto"),
    ("no per-index retry", lambda j: j["spec"].pop("backoffLimitPerIndex"), "no per-index retry (backoffLimitPerIndex >= 1)"),
    ("per-index retries of none", lambda j: j["spec"].__setitem__("backoffLimitPerIndex", 0), "no per-index retry (backoffLimitPerIndex >= 1)"),
    ("root allowed", lambda j: pod(j)["securityContext"].pop("runAsNonRoot"), "the pod may run as root (runAsNonRoot)"),
    ("run as root", lambda j: pod(j)["securityContext"].__setitem__("runAsUser", 0), "no non-root runAsUser"),
    ("privilege escalation", lambda j: security(j).__setitem__("allowPrivilegeEscalation", True), "privilege escalation allowed"),
    ("a writable root", lambda j: security(j).pop("readOnlyRootFilesystem"), "the root filesystem is writable"),
    ("capabilities kept", lambda j: security(j)["capabilities"].__setitem__("drop", ["NET_RAW"]), "capabilities not all dropped"),
    ("no CPU limit", lambda j: container(j)["resources"]["limits"].pop("cpu"), "no CPU limit"),
    ("no memory limit", lambda j: container(j)["resources"].pop("limits"), "no memory limit"),
    ("no memory request", lambda j: container(j)["resources"]["requests"].pop("memory"), "no memory request"),
    ("no -p", lambda j: script(j, " -p ", " "), "container kelvane: no -p, a missing output folder fails every pod"),
    ("no output format", lambda j: script(j, " -f png ", " "), "container kelvane: no output format given (-f)"),
    ("--jobs fixed", lambda j: script(j, '--jobs "$KELVANE_JOBS"', "--jobs 2"), "container kelvane: --jobs is not taken from the CPU request"),
    ("--jobs from the memory", lambda j: jobs_env(j)["valueFrom"]["resourceFieldRef"].__setitem__("resource", "requests.memory"), "container kelvane: --jobs is not taken from the CPU request"),
]

# The claim beside the Job: (what, change to the claim or None to drop it, fault).
CLAIM_CASES = [
    ("the claim left out", None, "the claim kelvane-pictures is not in the manifest"),
    ("a claim of one node", lambda c: c["spec"].__setitem__("accessModes", ["ReadWriteOnce"]), "the claim kelvane-pictures is not ReadWriteMany"),
    ("another claim's name", lambda c: c["metadata"].__setitem__("name", "pictures"), "the claim kelvane-pictures is not in the manifest"),
]


def main():
    example = sys.argv[1]
    with open(example, encoding="utf-8") as manifest:
        documents = list(yaml.safe_load_all(manifest))
    job = next(document for document in documents if document["kind"] == "Job")
    claim = next(document for document in documents if document["kind"] == "PersistentVolumeClaim")

    def all_faults(job, claims):
        return check_job_manifest.faults_of(job) or (check_job_manifest.example_faults(job) +
                                                     check_job_manifest.claim_faults(job, claims))

    passed = failed = 0
    if all_faults(copy.deepcopy(job), {claim["metadata"]["name"]: claim}):
        print("FAIL: the example itself: %s" % all_faults(copy.deepcopy(job), {claim["metadata"]["name"]: claim}))
        failed += 1
    for what, change, expected in CLAIM_CASES:
        broken = copy.deepcopy(claim)
        claims = {}
        if change is not None:
            change(broken)
            claims = {broken["metadata"]["name"]: broken}
        faults = check_job_manifest.claim_faults(job, claims)
        if expected in faults:
            passed += 1
        else:
            print("FAIL: %s: expected %r, got %r" % (what, expected, faults))
            failed += 1
    for what, change, expected in CASES:
        broken = copy.deepcopy(job)
        change(broken)
        faults = all_faults(broken, {claim["metadata"]["name"]: claim})
        if any(fault.startswith(expected) for fault in faults):
            passed += 1
        else:
            print("FAIL: %s: expected %r, got %r" % (what, expected, faults))
            failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
