ALTER TABLE field_relative_data ADD COLUMN field_context_id INT DEFAULT NULL;
ALTER TABLE field_relative_revisions ADD COLUMN field_context_id INT DEFAULT NULL;
UPDATE field_relative_data SET field_context_id = field_index, field_index = 0;
