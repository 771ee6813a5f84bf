# The Kubernetes example, checked offline against a Job schema and the
# rules of a sharded run; the check itself against broken manifests; the
# image's Dockerfile read without building it.
set(KELVANE_K8S_EXAMPLE ${PROJECT_SOURCE_DIR}/examples/kubernetes/kelvane-job.yaml)
add_test(NAME kubernetes_manifest
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_job_manifest.py ${KELVANE_K8S_EXAMPLE})
add_test(NAME kubernetes_manifest_check
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_job_manifest_test.py ${KELVANE_K8S_EXAMPLE})
add_test(NAME kubernetes_indexed_job
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/indexed_job_test.sh $<TARGET_FILE:kelvane-batch> ${KELVANE_K8S_EXAMPLE})
add_test(NAME kubernetes_image
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_image.py ${PROJECT_SOURCE_DIR}/examples/kubernetes/Dockerfile
          ${PROJECT_SOURCE_DIR}/examples/kubernetes/runtime-packages ${PROJECT_SOURCE_DIR}/.dockerignore ${KELVANE_K8S_EXAMPLE})
