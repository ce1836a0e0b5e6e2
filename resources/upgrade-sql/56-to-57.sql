INSERT INTO field_file_context_options (id, name) VALUES (5, 'preview');
