# The Slurm example on a one-node cluster that the test starts and ends.
add_test(NAME slurm_sharded_run
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sharded_run_test.sh $<TARGET_FILE:kelvane-batch>
          ${PROJECT_SOURCE_DIR}/examples/slurm/kelvane-array.sbatch)
set_tests_properties(slurm_sharded_run PROPERTIES TIMEOUT 400)
add_test(NAME slurm_scripts_shellcheck
  COMMAND shellcheck -x examples/slurm/kelvane-array.sbatch tests/slurm/one_node_cluster.sh tests/slurm/sharded_run_test.sh tests/slurm/array_shard_test.sh tests/batch/report_resume_test.sh
          tests/support/mixed_folder.sh
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
# The shard each task of the example takes from the array, without Slurm.
add_test(NAME slurm_array_shards
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/array_shard_test.sh ${PROJECT_SOURCE_DIR}/examples/slurm/kelvane-array.sbatch)
